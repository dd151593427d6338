#include "ApplPreferences.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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
// The game writes 20 bytes. A file far larger is no settings of ours and is
// never read whole; 64 KiB leaves ample room for data kept after the
// settings, and is still read at once.
constexpr Int32 kMaxFileLength = 64 * 1024;
const String kTooLarge = "it is larger than 64 KiB";
const String kDisplaced = "another file took its place during the save";

String Cause(int error) { return error != 0 ? String(std::strerror(error)) : String("unknown error"); }

// The same, where the failure may have come from the hidden code store beside
// one of `places`: the system's words for it ("File exists") would not say
// which file stands in the way.
String Cause(int error, std::initializer_list<Ref<FolderItem>> places) {
    for (const Ref<FolderItem>& place : places) {
        if (!place) continue;
        const String why = place->WhyNoCodeStore(error);
        if (!why.empty()) return why;
    }
    return Cause(error);
}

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
    if (StrComp(ItsData, SavedData, 0) != 0 || SaveMode > 0) MacSave();
}

void ApplPreferences::Restore() {
    ItsData = "";
    MacRestore();
    SavedData = ItsData;
}

void ApplPreferences::MacRestore() {
    // A file that cannot be read is passed over like another program's, so
    // that the save never puts defaults in its place; the search goes on.
    for (;;) {
        Ref<FolderItem> f = MacFileMake(false);
        if (!f) return;
        errno = 0;
        Ref<TextInputStream> stream = TextInputStream::Open(f);
        if (!stream) {
            const int error = errno;
            // Gone since the search: there is no file.
            if (error == ENOENT && !f->Exists()) return;
            const String why = f->WhyNotAFile();
            LeaveAlone(f, why.empty() ? "it cannot be read: " + Cause(error) : why);
            continue;
        }
        // One byte past the limit shows a file too large to be ours.
        errno = 0;
        ItsData = stream->Read(kMaxFileLength + 1);
        const int error = errno;
        const bool failed = stream->Failed();
        stream->Close();
        if (!failed && LenB(ItsData) <= kMaxFileLength) break;
        ItsData = "";
        LeaveAlone(f, failed ? "it cannot be read: " + Cause(error) : kTooLarge);
    }
    if (LenB(ItsData) < 3) {
        ItsData = "";
    } else if (LeftB(ItsData, 2) == kFileTag) {
        ItsData = MidB(ItsData, 3);
    } else {
        ItsData = "";
    }
}

void ApplPreferences::MacSave() {
    CheckedFile = nullptr;
    CheckedId = std::nullopt;
    Ref<FolderItem> f = MacFileMake(true);
    if (!f) {
        String why = "no preferences folder";
        SpecialFolder::Preferences(&why);
        ReportNotSaved(FileName, why);
        return;
    }
    std::unique_ptr<ShadowFiler> shadow;
    Ref<FolderItem> target;
    Ref<TextOutputStream> stream;
    for (int tries = 1;; ++tries) {
        shadow = CheckedFile ? std::make_unique<ShadowFiler>(CheckedFile, CheckedId)
                             : std::make_unique<ShadowFiler>(f);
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
    // The codes go to the shadow's folder, then with the file to the base's.
    const Ref<FolderItem> base = CheckedFile ? CheckedFile : f;
    // A shadow that was not written whole, or without its codes, must never
    // replace the good file.
    if (!written) {
        filer.Abort();
        ReportNotSaved(f->NativePath(), Cause(cause, {target, base}));
        return;
    }
    filer.CleanUp();
    const int placeError = errno;
    if (filer.RefStatus() == ShadowFiler::Displaced) ReportNotSaved(f->NativePath(), kDisplaced);
    else if (filer.RefStatus() != ShadowFiler::CleanedUp)
        ReportNotSaved(f->NativePath(), Cause(placeError, {base, target}));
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
            if (!forWriting) return nullptr;
            CheckedFile = candidate;
            CheckedId = std::nullopt;
            return candidate;
        }
        if (IsOwnFile(candidate)) return candidate;
        Yield();
    }
}

bool ApplPreferences::IsOwnFile(const Ref<FolderItem>& candidate) {
    if (std::find(LeftAlone.begin(), LeftAlone.end(), candidate->Name()) != LeftAlone.end()) return false;
    // The name is resolved once: every look below, and the save, go to the
    // file a link leads to now, even if the link is pointed elsewhere later.
    errno = 0;
    const Ref<FolderItem> file = candidate->Resolved();
    const int resolveError = errno;
    const std::optional<FileId> id = file ? file->Id() : std::nullopt;
    // Only a regular file of a size the game writes can be its settings;
    // nothing else is ever opened in a way that could block.
    String why = file ? file->WhyNotAFile() : candidate->WhyNotAFile();
    if (why.empty() && !file) why = "it cannot be reached: " + Cause(resolveError);
    if (why.empty() && file->Length() > kMaxFileLength) why = kTooLarge;
    if (!why.empty()) {
        LeaveAlone(candidate, why);
        return false;
    }
    const String creator = file->MacCreator();
    const String type = file->MacType();
    bool own = creator == FileCreator && type == kFileType;
    if (!own) {
        if (!creator.empty() || !type.empty()) return false;
        // A file that lost its codes (copied without them, restored from a
        // backup, rewritten by an editor) is still ours when it holds
        // settings; any other file of that name is someone else's.
        errno = 0;
        Ref<TextInputStream> stream = TextInputStream::Open(file);
        String head;
        if (stream) head = stream->Read(LenB(kFileTag));
        if (!stream || stream->Failed()) {
            LeaveAlone(candidate, "it cannot be read: " + Cause(errno));
            return false;
        }
        own = head == kFileTag;
    }
    if (own) {
        CheckedFile = file;
        CheckedId = id;
    }
    return own;
}

void ApplPreferences::LeaveAlone(const Ref<FolderItem>& candidate, const String& why) {
    LeftAlone.push_back(candidate->Name());
    std::fprintf(stderr, "zorvelo: left %s alone, settings are kept under another name: %s\n",
                 candidate->NativePath().c_str(), why.c_str());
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
