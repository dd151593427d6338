#include "ApplPreferences.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FolderItem.h"
#include "SpecialFolder.h"
#include "ShadowFiler.h"
#include "Strings.h"
#include "TextInputStream.h"
#include "TextOutputStream.h"
#include "Thread.h"

using namespace fw;

namespace {

const String kFileTag = "00";
const String kFileType = "PREF";
// Names taken between choosing a shadow and making it, before giving up.
const int kShadowTries = 100;

String Cause(int error) { return error != 0 ? String(std::strerror(error)) : String("unknown error"); }

// A failed save changes nothing on disk, and the user should hear of it.
void ReportNotSaved(const String& file, const String& cause) {
    std::fprintf(stderr, "zorvelo: this run's settings were not saved to %s: %s\n", file.c_str(),
                 cause.c_str());
}

}  // namespace

ApplPreferences::ApplPreferences(const String& fileName, const String& creator)
    : FileName(fileName), FileCreator(creator) {}

ApplPreferences::~ApplPreferences() = default;

void ApplPreferences::Save() {
    if (StrComp(ItsData, SavedData, 0) != 0) {
        MacSave();
    } else if (SaveMode > 0) {
        MacSave();
    }
}

void ApplPreferences::Restore() {
    ItsData = "";
    MacRestore();
    SavedData = ItsData;
}

void ApplPreferences::MacRestore() {
    Ref<FolderItem> f = MacFileMake(false);
    if (!f) return;
    Ref<TextInputStream> stream = TextInputStream::Open(f);
    if (!stream) return;
    ItsData = stream->ReadAll();
    // A file that could not be read whole reads as no settings at all.
    if (stream->Failed()) ItsData = "";
    stream->Close();
    if (LenB(ItsData) < 3) {
        ItsData = "";
    } else if (LeftB(ItsData, 2) == kFileTag) {
        ItsData = MidB(ItsData, 3);
    } else {
        ItsData = "";
    }
}

void ApplPreferences::MacSave() {
    Ref<FolderItem> f = MacFileMake(true);
    if (!f) {
        ReportNotSaved(FileName, "no preferences folder");
        return;
    }
    std::unique_ptr<ShadowFiler> shadow;
    Ref<FolderItem> target;
    Ref<TextOutputStream> stream;
    for (int tries = 1;; ++tries) {
        shadow = std::make_unique<ShadowFiler>(f);
        target = shadow->RefShadowFile();
        if (!target) {
            ReportNotSaved(f->NativePath(), "not a file");
            return;
        }
        // A shadow is always a new file: another program saving at the same
        // moment may have chosen the same name, and must not write into ours.
        errno = 0;
        stream = shadow->RefShadowAvail() ? TextOutputStream::CreateNew(target)
                                          : TextOutputStream::Create(target);
        if (stream || errno != EEXIST || !shadow->RefShadowAvail() || tries == kShadowTries) break;
    }
    if (!stream) {
        ReportNotSaved(f->NativePath(), Cause(errno));
        return;
    }
    ShadowFiler& filer = *shadow;
    // The first failure is the one to tell.
    int cause = 0;
    auto attempt = [&cause](auto&& step) {
        errno = 0;
        const bool ok = step();
        if (!ok && cause == 0) cause = errno != 0 ? errno : EIO;
        return ok;
    };
    bool written = attempt([&] { return stream->Write(kFileTag); });
    written = attempt([&] { return stream->Write(ItsData); }) && written;
    written = attempt([&] { return stream->Close(); }) && written;
    written = attempt([&] { return target->SetMacCreator(FileCreator); }) && written;
    written = attempt([&] { return target->SetMacType(kFileType); }) && written;
    // A shadow that was not written whole, or without its codes, must never
    // replace the good file.
    if (!written) {
        filer.Abort();
        ReportNotSaved(f->NativePath(), Cause(cause));
        return;
    }
    filer.CleanUp();
    if (filer.RefStatus() != 2) ReportNotSaved(f->NativePath(), Cause(errno));
}

void ApplPreferences::SetData(const String& data) { ItsData = data; }

String ApplPreferences::GetData() { return ItsData; }

Ref<FolderItem> ApplPreferences::MacFileMake(bool forWriting) {
    Ref<FolderItem> folder = SpecialFolder::Preferences();
    if (!folder) return nullptr;
    for (Int32 n = 0;; ++n) {
        const String name = n == 0 ? FileName : FileName + "_" + Str(n);
        Ref<FolderItem> candidate = folder->Child(name);
        if (!candidate) return nullptr;
        if (!candidate->Exists()) {
            // Reading stops at the first free name, even if a later one is ours.
            if (forWriting) return candidate;
            return nullptr;
        }
        const String creator = candidate->MacCreator();
        const String type = candidate->MacType();
        if (creator == FileCreator && type == kFileType) return candidate;
        // A file that lost its codes (copied without them, restored from a
        // backup, rewritten by an editor) is still ours; only codes that are
        // there and differ say that it belongs to something else.
        if (creator.empty() && type.empty() && !candidate->Directory()) return candidate;
        Yield();
    }
}

String ApplPreferences::VersionInfo() { return "2011-12-04,1"; }

Ref<FolderItem> ApplPreferences::WinFileMake(bool) { return nullptr; }

void ApplPreferences::WinSave() {}

void ApplPreferences::WinRestore() {}

String ApplPreferences::GetPartData(Int32 position, Int32 length) {
    return MidB(ItsData, position, length);
}

void ApplPreferences::SetPartData(const String& part, Int32 position) {
    const Int32 partLength = LenB(part);
    // Wide enough that a position near the top of the Int32 range cannot wrap.
    const std::int64_t end = std::int64_t{position} - 1 + partLength;
    if (end <= LenB(ItsData)) {
        ItsData = MidB(ItsData, 1, position - 1) + part + MidB(ItsData, position + partLength);
    }
}

bool ApplPreferences::DefaultData(const String& defaults) {
    if (LenB(ItsData) < LenB(defaults)) {
        ItsData = ItsData + MidB(defaults, LenB(ItsData) + 1);
        return true;
    }
    return false;
}

void ApplPreferences::SetPartInteger(Int32 value, Int32 position, Int32 length) {
    SetPartData(RightB(Format(static_cast<double>(value), "0000000000"), length), position);
}

Int32 ApplPreferences::GetPartInteger(Int32 position, Int32 length) {
    return ToInt32(Val(GetPartData(position, length)));
}

void ApplPreferences::SetPartBoolean(bool value, Int32 position) {
    SetPartData(value ? "1" : "0", position);
}

bool ApplPreferences::GetPartBoolean(Int32 position) { return GetPartData(position, 1) != "0"; }

String ApplPreferences::GetTailData(Int32 position) { return MidB(ItsData, position); }

void ApplPreferences::SetTailData(const String& tail, Int32 position) {
    if (position - 1 <= LenB(ItsData)) ItsData = MidB(ItsData, 1, position - 1) + tail;
}

Int32 ApplPreferences::GetPartColor(Int32 position) {
    const String s = GetPartData(position, 6);
    if (LenB(s) < 6) return 0;
    const Int32 red = ToInt32(Val("&H" + MidB(s, 1, 2)));
    const Int32 green = ToInt32(Val("&H" + MidB(s, 3, 2)));
    const Int32 blue = ToInt32(Val("&H" + MidB(s, 5, 2)));
    return ((red & 255) << 16) | ((green & 255) << 8) | (blue & 255);
}

void ApplPreferences::SetPartColor(Int32 color, Int32 position) {
    const Int32 red = (color >> 16) & 255;
    const Int32 green = (color >> 8) & 255;
    const Int32 blue = color & 255;
    SetPartData(RightB("00" + Hex(red), 2) + RightB("00" + Hex(green), 2) + RightB("00" + Hex(blue), 2),
                position);
}

void ApplPreferences::SetSaveMode(Int32 mode) { SaveMode = mode; }
