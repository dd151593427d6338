#pragma once

#include <optional>

#include "FolderItem.h"
#include "Ref.h"
#include "Types.h"

namespace fw {
class FolderHold;
class MemoryBlock;
}  // namespace fw

// Replaces one file without leaving it half-written: the caller writes a
// shadow file in the temporary folder of the base file's volume, and
// CleanUp swaps it into the base file's place (Abort discards it instead).
// One object serves one replacement. A base that is a symbolic link stays
// one: the file it leads to is replaced. Shadows that killed runs left
// behind are removed when no other program is at work in the temporary
// folder, which goes again when it is empty.
//
// The base's name is resolved once, when the object is made; CleanUp
// replaces only the file that was there then (or the one the caller
// checked), or one that another save of the same kind put there since.
//
// RefStatus answers one of the values of Status.
class ShadowFiler {
public:
    static constexpr fw::Int32 NameLimitBytes = 25;
    static constexpr fw::Int32 CounterBound = 900000;
    static constexpr fw::Int32 RecordSize = 70;

    // What RefStatus answers; the values are the ones callers have always seen.
    enum Status : fw::Int32 {
        NoFile = 0,              // the base is a folder or a link to no file
        ShadowChosen = 1,
        NoExchangeRecords = -1,  // shadow chosen, but no records for the exchange
        NoTemporaryFolder = -2,  // write in place
        ShadowNamesTaken = -3,   // every shadow name taken: write in place
        CleanedUp = 2,
        Aborted = 3,
        // CleanUp could not put the shadow in place: the base file is
        // unchanged, the shadow removed, errno says why.
        NotPlaced = 4,
        // CleanUp found another file in the base file's place: left as it
        // is, the shadow removed.
        Displaced = 5,
    };

    explicit ShadowFiler(const fw::Ref<fw::FolderItem>& baseFile);
    // `checked`: the file the caller found at the base (none: the name was
    // free), which CleanUp is to replace.
    ShadowFiler(const fw::Ref<fw::FolderItem>& baseFile, const std::optional<fw::FileId>& checked);
    virtual ~ShadowFiler();

    virtual fw::String VersionInfo();
    // The file to write: the shadow, or the base file when no shadow is in
    // use; nil after CleanUp or Abort, or when the base was a folder.
    virtual fw::Ref<fw::FolderItem> RefShadowFile();
    virtual bool RefShadowAvail();
    virtual void CleanUp();

protected:
    // Swaps the two files' contents; True on success.
    virtual bool TbExchangeFiles(const fw::Ref<fw::FolderItem>& first,
                                 const fw::Ref<fw::FolderItem>& second);

public:
    virtual void Abort();
    virtual fw::Int32 RefStatus();

protected:
    fw::Ref<fw::FolderItem> ItsBaseFile;
    fw::Ref<fw::FolderItem> ItsShadowFile;
    bool IsShadowAvail = false;
    fw::Int32 ItsStatus = NoFile;
    fw::Ref<fw::MemoryBlock> TheFSSP1;
    fw::Ref<fw::MemoryBlock> TheFSSP2;
    bool IsFsspAvail = false;
    // Held from choosing the shadow until it is gone.
    fw::Ref<fw::FolderHold> ItsFolderHold;
    // The file CleanUp is to replace (none: the base's name was free).
    std::optional<fw::FileId> ItsBaseId;

    // Fills the 70-byte record that names the file for the exchange.
    static void FillRecord(const fw::Ref<fw::MemoryBlock>& record,
                           const fw::Ref<fw::FolderItem>& file);

private:
    // `checked` nil: the file at the base when the object is made.
    ShadowFiler(const fw::Ref<fw::FolderItem>& baseFile, const std::optional<fw::FileId>* checked);
    // Whether the file at the base now may be replaced.
    bool BaseStillTheOne();
};
