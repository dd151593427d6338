#include "ShadowFiler.h"

#include <bit>
#include <cerrno>

#include "ConvertEncoding.h"
#include "ExchangeFiles.h"
#include "FolderHold.h"
#include "FolderItem.h"
#include "MemoryBlock.h"
#include "Strings.h"
#include "Thread.h"

using namespace fw;

ShadowFiler::ShadowFiler(const Ref<FolderItem>& baseFile) : ShadowFiler(baseFile, nullptr) {}

ShadowFiler::ShadowFiler(const Ref<FolderItem>& baseFile, const std::optional<FileId>& checked)
    : ShadowFiler(baseFile, &checked) {}

ShadowFiler::ShadowFiler(const Ref<FolderItem>& baseFile, const std::optional<FileId>* checked) {
    // A symbolic link stays as it is: the file it leads to at this moment is
    // the one replaced, through a shadow on that file's own mount. A link
    // that leads to no file gives nothing to write, as a folder does.
    Ref<FolderItem> base = baseFile->Directory() ? nullptr : baseFile->Resolved();
    ItsBaseId = checked ? *checked : base ? base->Id() : std::nullopt;
    const bool linked = base && base->NativePath() != baseFile->NativePath();
    if (!base || (linked && !base->WhyNotAFile().empty())) {
        ItsBaseFile = nullptr;
        ItsShadowFile = nullptr;
        IsShadowAvail = false;
        ItsStatus = NoFile;
        IsFsspAvail = false;
        return;
    }
    ItsBaseFile = base;

    // Shorten by whole characters so a multi-byte character is never split.
    String name = base->Name();
    while (LenB(name) > NameLimitBytes) {
        name = Left(name, Len(name) - 1);
        Yield();
    }

    // The folder is held until the shadow is gone, so that no other program
    // removes it meanwhile; shadows of this name that killed runs left there
    // go first, when no one else is at work in the folder.
    const auto isLeftover = [&name](const String& entry) {
        if (entry.size() != name.size() + 6 || entry.compare(0, name.size(), name) != 0) return false;
        return entry.find_first_not_of("0123456789", name.size()) == String::npos;
    };
    Ref<FolderItem> temporary;
    for (int tries = 0; tries < 10 && !ItsFolderHold; ++tries) {
        temporary = base->TemporaryFolder();
        if (!temporary) break;
        ItsFolderHold = FolderHold::Take(temporary, isLeftover);
    }
    if (!ItsFolderHold) {
        ItsShadowFile = nullptr;
        IsShadowAvail = false;
        ItsStatus = NoTemporaryFolder;
        IsFsspAvail = false;
        return;
    }

    Int32 counter = 0;
    bool taken = true;
    do {
        counter += 1;
        ItsShadowFile = temporary->Child(name + Format(static_cast<double>(counter), "000000"));
        // A name the file system refuses counts as taken.
        taken = !ItsShadowFile || ItsShadowFile->Exists();
        Yield();
    } while (taken && counter <= CounterBound);

    if (taken) {
        ItsFolderHold = nullptr;
        ItsShadowFile = nullptr;
        IsShadowAvail = false;
        ItsStatus = ShadowNamesTaken;
        IsFsspAvail = false;
        return;
    }
    IsShadowAvail = true;
    ItsStatus = ShadowChosen;

    TheFSSP1 = MemoryBlock::Create(RecordSize);
    TheFSSP2 = MemoryBlock::Create(RecordSize);
    if (!TheFSSP1 || !TheFSSP2) {
        IsFsspAvail = false;
        ItsStatus = NoExchangeRecords;
    } else {
        IsFsspAvail = true;
    }
}

ShadowFiler::~ShadowFiler() = default;

String ShadowFiler::VersionInfo() { return "2011-11-25,1"; }

Ref<FolderItem> ShadowFiler::RefShadowFile() {
    if (IsShadowAvail) return ItsShadowFile;
    return ItsBaseFile;
}

bool ShadowFiler::RefShadowAvail() { return IsShadowAvail; }

bool ShadowFiler::BaseStillTheOne() {
    const std::optional<FileId> now = ItsBaseFile->Id();
    // Gone since: the shadow simply takes the free name.
    if (!now || now == ItsBaseId) return true;
    // Another program saving the same file at the same moment leaves a file
    // with the codes the shadow has; anything else (a link pointed elsewhere,
    // a file put there by hand) is not the file that was checked.
    const String type = ItsShadowFile->MacType(), creator = ItsShadowFile->MacCreator();
    return !(type.empty() && creator.empty()) && ItsBaseFile->WhyNotAFile().empty() &&
           ItsBaseFile->MacType() == type && ItsBaseFile->MacCreator() == creator;
}

void ShadowFiler::CleanUp() {
    bool placed = true;
    bool displaced = false;
    int cause = 0;
    if (IsShadowAvail && ItsShadowFile->Exists()) {
        placed = false;
        displaced = !BaseStillTheOne();
        // Another program saving at the same moment may make the base file
        // between the look and the move; it is then replaced like any other.
        if (!displaced && !ItsBaseFile->Exists()) {
            placed = ItsShadowFile->MoveFileTo(ItsBaseFile);
            cause = errno;
        }
        if (!displaced && !placed && ItsBaseFile->Exists()) {
            if (IsFsspAvail && TbExchangeFiles(ItsBaseFile, ItsShadowFile)) {
                // The shadow now holds the old contents.
                ItsShadowFile->Delete();
                placed = true;
            } else {
                // One atomic rename over the base. Never delete the base and
                // then move: a crash, or a move that fails, in between would
                // leave no settings at all.
                placed = ReplaceFile(ItsShadowFile, ItsBaseFile);
                cause = errno;
            }
        }
        // The base stays as it was; our shadow goes.
        if (!placed) ItsShadowFile->Delete();
    }
    ItsBaseFile = nullptr;
    ItsShadowFile = nullptr;
    ItsFolderHold = nullptr;
    IsShadowAvail = false;
    ItsStatus = displaced ? Displaced : placed ? CleanedUp : NotPlaced;
    // The cause of a failure is kept in errno for the caller.
    if (!placed) errno = cause;
}

bool ShadowFiler::TbExchangeFiles(const Ref<FolderItem>& first, const Ref<FolderItem>& second) {
    FillRecord(TheFSSP1, first);
    FillRecord(TheFSSP2, second);
    return ExchangeFiles(first, second);
}

void ShadowFiler::Abort() {
    if (IsShadowAvail && ItsShadowFile->Exists()) ItsShadowFile->Delete();
    ItsBaseFile = nullptr;
    ItsShadowFile = nullptr;
    ItsFolderHold = nullptr;
    IsShadowAvail = false;
    ItsStatus = Aborted;
}

Int32 ShadowFiler::RefStatus() { return ItsStatus; }

void ShadowFiler::FillRecord(const Ref<MemoryBlock>& record, const Ref<FolderItem>& file) {
    const String name = LeftB(ConvertEncoding(file->Name(), Encodings::MacJapanese), 63);
    // The record is laid out in the processor's own byte order.
    record->SetLittleEndian(std::endian::native == std::endian::little);
    record->SetInt16Value(0, static_cast<Int16>(file->MacVRefNum()));
    record->SetInt32Value(2, file->MacDirID());
    record->SetByte(6, LenB(name));
    record->SetStringValue(7, LenB(name), name);
}
