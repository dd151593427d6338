#pragma once

#include <optional>
#include <vector>

#include "FolderItem.h"
#include "Ref.h"
#include "Types.h"

// The application's settings as one byte string whose parts sit at fixed
// 1-based byte positions, kept in one file in the Preferences folder:
// "00" followed by the data, no line end, Mac type "PREF" and the given
// creator. Read once by Restore, written by Save only when it changed.
class ApplPreferences {
public:
    ApplPreferences(const fw::String& fileName, const fw::String& creator);
    virtual ~ApplPreferences();

    virtual void Save();
    virtual void Restore();

protected:
    virtual void MacRestore();
    virtual void MacSave();

public:
    virtual void SetData(const fw::String& data);
    virtual fw::String GetData();

protected:
    // The program's own file, found by name search; for writing, the first
    // free name when none is found. Nil when there is nothing to read.
    virtual fw::Ref<fw::FolderItem> MacFileMake(bool forWriting);
    // Whether an item found by the name search is the program's own file.
    // Anything that is no readable settings file of a sane size (a FIFO, a
    // folder, a huge file, a dangling link, one that cannot be read) is
    // passed over like another program's file and never written.
    bool IsOwnFile(const fw::Ref<fw::FolderItem>& candidate);
    // Passes over the name for the rest of the run, and says why on stderr.
    void LeaveAlone(const fw::Ref<fw::FolderItem>& candidate, const fw::String& why);

public:
    virtual fw::String VersionInfo();

protected:
    // Stand-bys for another platform; nothing calls them.
    virtual fw::Ref<fw::FolderItem> WinFileMake(bool forWriting);
    virtual void WinSave();
    virtual void WinRestore();

public:
    virtual fw::String GetPartData(fw::Int32 position, fw::Int32 length);
    // Never grows the data: a part reaching past its end changes nothing.
    virtual void SetPartData(const fw::String& part, fw::Int32 position);
    // Appends the defaults' bytes past the data's end; True when it did.
    virtual bool DefaultData(const fw::String& defaults);
    virtual void SetPartInteger(fw::Int32 value, fw::Int32 position, fw::Int32 length);
    virtual fw::Int32 GetPartInteger(fw::Int32 position, fw::Int32 length);
    virtual void SetPartBoolean(bool value, fw::Int32 position);
    virtual bool GetPartBoolean(fw::Int32 position);
    virtual fw::String GetTailData(fw::Int32 position);
    virtual void SetTailData(const fw::String& tail, fw::Int32 position);
    // Colours are 24-bit values 0xRRGGBB, stored as six hexadecimal digits.
    virtual fw::Int32 GetPartColor(fw::Int32 position);
    virtual void SetPartColor(fw::Int32 color, fw::Int32 position);
    virtual void SetSaveMode(fw::Int32 mode);

protected:
    fw::String FileName;
    fw::String FileCreator;
    fw::String ItsData;
    fw::String SavedData;
    fw::Int32 SaveMode = 0;
    // Names passed over this run: reading and writing skip them alike, so a
    // save never replaces a file that the start could not read.
    std::vector<fw::String> LeftAlone;
    // What the last name search found: the file its name led to then, links
    // resolved once, and which file that was (none: a free name). The save
    // replaces that file and no other.
    fw::Ref<fw::FolderItem> CheckedFile;
    std::optional<fw::FileId> CheckedId;
};
