/*
 * Checks ShadowFiler, which picks an unused shadow name in the temporary folder for a base file,
 * lets the caller write that shadow, and then either puts it in the base's place on CleanUp (by
 * exchange or rename) or removes it on Abort. Each case runs in a fresh folder under /tmp, with
 * TMPDIR pointed at its own tmp subfolder, so the shadow folder starts empty and shadow numbers
 * start at 000001. TestFiler wraps the exchange step so cases can count calls, force a failure,
 * call it directly and read the two exchange records it leaves. Most cases lay out files on disk,
 * construct a filer, and then check the status, the shadow and the base's bytes after CleanUp or
 * Abort.
 */
#include "ShadowFiler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FolderHold.h"
#include "FolderItem.h"
#include "MemoryBlock.h"
#include "ScopedEnv.h"

namespace {

// Callers that knew the statuses as numbers read the same values.
static_assert(ShadowFiler::NoFile == 0 && ShadowFiler::ShadowChosen == 1 &&
              ShadowFiler::NoExchangeRecords == -1 && ShadowFiler::NoTemporaryFolder == -2 &&
              ShadowFiler::ShadowNamesTaken == -3 && ShadowFiler::CleanedUp == 2 &&
              ShadowFiler::Aborted == 3 && ShadowFiler::NotPlaced == 4 && ShadowFiler::Displaced == 5);

namespace fs = std::filesystem;
using fw::FolderItem;
using fw::Int32;
using fw::Ref;
using fw::String;

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a read
// right after sees the bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies the file's whole buffer into a string byte for byte, so contents compare exactly.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder that does not exist counts as empty instead of throwing. The CleanUp cases rely on this
// after the shadow folder may have been removed.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// No shadow for `base`, and a CleanUp with nothing to put in place.
void ExpectNothingToWrite(const Ref<FolderItem>& base) {
    // Checks both ends: no shadow is offered, and CleanUp still moves the status to CleanedUp with
    // nothing to place.
    ShadowFiler filer(base);
    EXPECT_EQ(filer.RefStatus(), ShadowFiler::NoFile);
    EXPECT_FALSE(filer.RefShadowAvail());
    EXPECT_FALSE(filer.RefShadowFile());
    filer.CleanUp();
    EXPECT_EQ(filer.RefStatus(), ShadowFiler::CleanedUp);
}

// A ShadowFiler whose exchange can be made to fail, and whose exchange
// records can be looked at.
class TestFiler : public ShadowFiler {
public:
    using ShadowFiler::ShadowFiler;

    // A case clears this to make every exchange through the override report failure, so CleanUp
    // has to fall back.
    bool exchangeWorks = true;
    // Counts every exchange CleanUp attempts, failed ones included.
    int exchangeCalls = 0;

    // Counts the call, and fails it if asked, before delegating. So the real exchange runs only
    // while exchangeWorks is set.
    bool TbExchangeFiles(const Ref<FolderItem>& first, const Ref<FolderItem>& second) override {
        ++exchangeCalls;
        if (!exchangeWorks) return false;
        return ShadowFiler::TbExchangeFiles(first, second);
    }
    // Calls the real exchange directly, bypassing both the counter and the failure switch.
    bool Exchange(const Ref<FolderItem>& first, const Ref<FolderItem>& second) {
        return ShadowFiler::TbExchangeFiles(first, second);
    }
    // 1 reads TheFSSP1; any other value, 2 included, reads TheFSSP2.
    const fw::MemoryBlock& Record(int which) const { return which == 1 ? *TheFSSP1 : *TheFSSP2; }
};

// Every test gets its own folder for the base files and its own temporary
// folder (through TMPDIR), so shadow names start from 000001.
class ShadowFilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place and creates the folder, so the pattern must be a
        // writable array.
        char pattern[] = "/tmp/shadowfiler-test-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root / "files");
        fs::create_directories(root / "tmp");
        // emplace starts the ScopedEnv only after root exists, and reset ends it before the tree
        // is removed.
        tmpdir.emplace("TMPDIR", (root / "tmp").c_str());
    }
    void TearDown() override {
        tmpdir.reset();
        fs::remove_all(root);
    }

    Ref<FolderItem> File(const std::string& name) const {
        // Base files live in root/files; the file need not exist yet.
        return fw::New<FolderItem>((root / "files" / name).string());
    }
    // The name x is never created; it only reaches the temporary folder that the current TMPDIR
    // gives.
    fs::path ShadowFolder() const { return File("x")->TemporaryFolder()->NativePath(); }

    fs::path root;
    std::optional<ScopedEnv> tmpdir;
};

TEST_F(ShadowFilerTest, ShadowNameKeepsAtMost25BytesOfWholeCharacters) {
    struct Case {
        std::string base;
        std::string prefix;
    };
    // The prefix is cut at 25 bytes without splitting a character. Nine three-byte characters make
    // 27 bytes, so eight (24 bytes) stay. 24 ASCII bytes plus one three-byte character would make
    // 27, so that character is dropped.
    const Case cases[] = {
        {"Zorveloの設定", "Zorveloの設定"},                          // 15 bytes
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxy"},  // 30 bytes
        {"あいうえおかきくけ", "あいうえおかきく"},                  // 27 bytes -> 24
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy"},  // exactly 25
        {"abcdefghijklmnopqrstuvwxは", "abcdefghijklmnopqrstuvwx"},   // 24 + 3 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Ref<FolderItem> base = File(c.base);
        WriteBytes(base->NativePath(), "old");
        ShadowFiler filer(base);
        EXPECT_EQ(filer.RefStatus(), ShadowFiler::ShadowChosen);
        EXPECT_TRUE(filer.RefShadowAvail());
        Ref<FolderItem> shadow = filer.RefShadowFile();
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->Name(), c.prefix + "000001");
        EXPECT_EQ(shadow->Parent()->NativePath(), ShadowFolder().string());
        EXPECT_FALSE(shadow->Exists()) << "choosing a shadow must not create it";
    }
}

// While another program is at work in the temporary folder, nothing there
// is touched: taken names are passed over.
TEST_F(ShadowFilerTest, TakenShadowNamesAreSkippedWhileAnotherHoldsTheFolder) {
    Ref<FolderItem> base = File("Zorveloの設定");
    // Another holder keeps the temporary folder, so the filer must leave its entries alone while
    // choosing a name.
    Ref<fw::FolderHold> other =
        fw::FolderHold::Take(File("x")->TemporaryFolder(), [](const String&) { return false; });
    ASSERT_TRUE(other);
    // A file and a folder already take 000001 and 000002, so the first free number is 000003.
    WriteBytes(ShadowFolder() / "Zorveloの設定000001", "written by another");
    fs::create_directories(ShadowFolder() / "Zorveloの設定000002");
    {
        ShadowFiler filer(base);
        EXPECT_EQ(filer.RefShadowFile()->Name(), "Zorveloの設定000003");
        filer.Abort();
    }
    EXPECT_EQ(ReadBytes(ShadowFolder() / "Zorveloの設定000001"), "written by another");
    // Releases the hold before TearDown deletes the tree.
    other = nullptr;
}

// Shadows that killed runs left behind go with the next replacement: files
// of this user named as the base's shadows, nothing else.
TEST_F(ShadowFilerTest, LeftoverShadowsGoAndTheEmptyFolderWithThem) {
    struct Entry {
        std::string name;
        enum { File, Folder, Link, ForeignFile } kind;
        bool removed;
    };
    // Only regular files named the base plus exactly six digits go; 900001 shows that any six
    // digits qualify. Wrong digit counts, a non-digit, another base that shares the prefix, a
    // folder, a link and another owner's file all stay.
    const Entry entries[] = {
        {"Zorveloの設定000001", Entry::File, true},
        {"Zorveloの設定900001", Entry::File, true},
        {"Zorveloの設定00001", Entry::File, false},    // five digits
        {"Zorveloの設定0000001", Entry::File, false},  // seven digits
        {"Zorveloの設定00000x", Entry::File, false},
        {"Zorveloの設定_1000001", Entry::File, false},  // another base's
        {"Zorveloの設定000002", Entry::Folder, false},
        {"Zorveloの設定000003", Entry::Link, false},
        {"Zorveloの設定000004", Entry::ForeignFile, false},
    };
    const bool canChown = ::geteuid() == 0;
    for (const Entry& e : entries) {
        const fs::path path = ShadowFolder() / e.name;
        switch (e.kind) {
            case Entry::File: WriteBytes(path, "left"); break;
            case Entry::Folder: fs::create_directories(path); break;
            // The link's target never exists; the link itself must survive.
            case Entry::Link: fs::create_symlink(root / "files" / "elsewhere", path); break;
            case Entry::ForeignFile:
                WriteBytes(path, "left");
                if (canChown) {
                    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                }
                break;
        }
    }
    Ref<FolderItem> base = File("Zorveloの設定");
    WriteBytes(base->NativePath(), "old");
    ShadowFiler filer(base);
    // The leftover 000001 was removed, so the new shadow can take that number.
    EXPECT_EQ(filer.RefShadowFile()->Name(), "Zorveloの設定000001");
    for (const Entry& e : entries) {
        if (e.kind == Entry::ForeignFile && !canChown) continue;
        // symlink_status looks at the entry itself, so a kept link to a missing target still
        // counts as present.
        EXPECT_EQ(fs::exists(fs::symlink_status(ShadowFolder() / e.name)), !e.removed) << e.name;
    }
    WriteBytes(filer.RefShadowFile()->NativePath(), "new");
    filer.CleanUp();
    EXPECT_EQ(ReadBytes(base->NativePath()), "new");

    // With nothing left in it, the folder goes too.
    const fs::path folder = ShadowFolder();
    fs::remove_all(folder);
    // With the folder emptied first, nothing remains after this CleanUp, and the filer removes the
    // folder too.
    fs::create_directories(folder);
    ShadowFiler second(base);
    WriteBytes(second.RefShadowFile()->NativePath(), "newer");
    second.CleanUp();
    EXPECT_EQ(ReadBytes(base->NativePath()), "newer");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ShadowFilerTest, FolderAsBaseGivesNothingToWrite) {
    ExpectNothingToWrite(fw::New<FolderItem>((root / "files").string()));
    // A folder given as the base is neither replaced nor removed.
    EXPECT_TRUE(fs::is_directory(root / "files"));
}

// A link that leads to no file gives nothing to write, and stays as it was.
TEST_F(ShadowFilerTest, ALinkToNoFileGivesNothingToWrite) {
    struct Case {
        const char* title;
        fs::path to;
    };
    // In the loop case, prefs points to itself. A device or a folder at the link's end also counts
    // as no file.
    const Case cases[] = {
        {"dangling", root / "files" / "missing"},
        {"loop", root / "files" / "prefs"},
        {"device", "/dev/null"},
        {"folder", root / "files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Ref<FolderItem> base = File("prefs");
        fs::create_symlink(c.to, base->NativePath());
        ExpectNothingToWrite(base);
        // The link stays as it was, pointing at the same target.
        EXPECT_EQ(fs::read_symlink(base->NativePath()), c.to);
        fs::remove(base->NativePath());
    }
}

TEST_F(ShadowFilerTest, CleanUpPutsTheShadowInTheBaseFilesPlace) {
    enum Base { NoBase, RegularBase, FifoBase };
    struct Case {
        const char* name;
        Base base;
        bool shadowWritten;
        bool exchangeWorks;
        int exchangeCalls;
        const char* baseAfter;  // nullptr: no regular base file
        ShadowFiler::Status status;
        // Put in the base's place after the shadow was chosen.
        enum { Nothing, OtherFile, OtherSave } meanwhile = Nothing;
    };
    // An exchangeCalls of 0 means CleanUp never tried a swap. With no base it moves the shadow,
    // with an unwritten shadow it keeps the base, and with a foreign file in the base's place it
    // stops.
    const Case cases[] = {
        {"exchange", RegularBase, true, true, 1, "new", ShadowFiler::CleanedUp},
        {"exchange fails: replaced in one rename", RegularBase, true, false, 1, "new",
         ShadowFiler::CleanedUp},
        {"no base: move", NoBase, true, true, 0, "new", ShadowFiler::CleanedUp},
        {"shadow never written", RegularBase, false, true, 0, "old", ShadowFiler::CleanedUp},
        {"neither file", NoBase, false, true, 0, nullptr, ShadowFiler::CleanedUp},
        // Neither swapped with nor renamed over: the base stays, the shadow goes.
        {"neither exchange nor rename works", FifoBase, true, true, 1, nullptr, ShadowFiler::NotPlaced},
        // Only the file there when the shadow was chosen is replaced, or one
        // that another save of the same kind put there since.
        {"another file took the base's place", RegularBase, true, true, 0, "other", ShadowFiler::Displaced,
         Case::OtherFile},
        {"another save took the base's place", RegularBase, true, true, 1, "new", ShadowFiler::CleanedUp,
         Case::OtherSave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<FolderItem> base = File("prefs");
        fs::remove(base->NativePath());
        if (c.base == RegularBase) WriteBytes(base->NativePath(), "old");
        if (c.base == FifoBase) {
            // A FIFO at the base path drives the NotPlaced case, and the test expects it to still
            // be a FIFO afterwards.
            ASSERT_EQ(::mkfifo(base->NativePath().c_str(), 0600), 0);
        }

        TestFiler filer(base);
        filer.exchangeWorks = c.exchangeWorks;
        Ref<FolderItem> shadow = filer.RefShadowFile();
        ASSERT_TRUE(shadow);
        if (c.shadowWritten) {
            WriteBytes(shadow->NativePath(), "new");
            shadow->SetMacType("PREF");
            shadow->SetMacCreator("Zvro");
        }
        if (c.meanwhile != Case::Nothing) {
            Ref<FolderItem> other = File("other");
            WriteBytes(other->NativePath(), "other");
            // The same type and creator make the newcomer count as another save of the same kind,
            // so CleanUp still exchanges. Without them CleanUp reports Displaced and leaves the
            // other file.
            if (c.meanwhile == Case::OtherSave) {
                other->SetMacType("PREF");
                other->SetMacCreator("Zvro");
            }
            // The swap happens after the shadow was chosen and before CleanUp, the window the
            // status check looks at.
            fs::rename(other->NativePath(), base->NativePath());
        }
        filer.CleanUp();

        EXPECT_EQ(filer.exchangeCalls, c.exchangeCalls);
        EXPECT_EQ(filer.RefStatus(), c.status);
        EXPECT_FALSE(filer.RefShadowAvail());
        EXPECT_FALSE(filer.RefShadowFile());
        if (c.baseAfter) {
            EXPECT_EQ(ReadBytes(base->NativePath()), c.baseAfter);
        } else if (c.base == FifoBase) {
            EXPECT_TRUE(fs::is_fifo(base->NativePath()));
        } else {
            EXPECT_FALSE(base->Exists());
        }
        // Type and creator are checked only when the shadow actually took the base's place.
        if (c.shadowWritten && c.status == ShadowFiler::CleanedUp) {
            EXPECT_EQ(base->MacType(), "PREF");
            EXPECT_EQ(base->MacCreator(), "Zvro");
        }
        // Whatever the outcome, the shadow is gone and nothing else remains in the shadow folder.
        EXPECT_FALSE(shadow->Exists());
        EXPECT_TRUE(Entries(ShadowFolder()).empty());
    }
}

TEST_F(ShadowFilerTest, AbortDiscardsTheShadowAndKeepsTheBase) {
    Ref<FolderItem> base = File("prefs");
    WriteBytes(base->NativePath(), "old");
    TestFiler filer(base);
    Ref<FolderItem> shadow = filer.RefShadowFile();
    WriteBytes(shadow->NativePath(), "new");

    filer.Abort();
    EXPECT_EQ(filer.RefStatus(), ShadowFiler::Aborted);
    EXPECT_FALSE(shadow->Exists());
    EXPECT_EQ(ReadBytes(base->NativePath()), "old");
    EXPECT_FALSE(filer.RefShadowFile());

    // The object is spent: a later CleanUp touches no file.
    fs::create_directories(shadow->Parent()->NativePath());
    WriteBytes(shadow->NativePath(), "stray");
    filer.CleanUp();
    EXPECT_EQ(filer.RefStatus(), ShadowFiler::CleanedUp);
    EXPECT_EQ(filer.exchangeCalls, 0);
    EXPECT_EQ(ReadBytes(base->NativePath()), "old");
    EXPECT_EQ(ReadBytes(shadow->NativePath()), "stray");
}

// The exchange records: volume (16 bits), parent folder (32 bits), name
// length, then the name in the Japanese Mac encoding, cut to 63 bytes.
TEST_F(ShadowFilerTest, ExchangeRecordsDescribeBothFiles) {
    struct Case {
        std::string base;
        std::string baseRecordName;
    };
    // Seventy single-byte characters exceed the 63-byte name room in a record.
    const std::string longName(70, 'n');
    const Case cases[] = {
        {"Zorveloの設定", "Zorvelo\x82\xcc\x90\xdd\x92\xe8"},
        {longName, std::string(63, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.size());
        Ref<FolderItem> base = File(c.base);
        WriteBytes(base->NativePath(), "old");
        TestFiler filer(base);
        Ref<FolderItem> shadow = filer.RefShadowFile();
        WriteBytes(shadow->NativePath(), "new");
        // A direct exchange swaps contents: the base gets new and the shadow gets old.
        ASSERT_TRUE(filer.Exchange(base, shadow));
        EXPECT_EQ(ReadBytes(base->NativePath()), "new");
        EXPECT_EQ(ReadBytes(shadow->NativePath()), "old");

        // The cut base record holds 63 bytes, but the shadow's name is the 25-byte prefix plus six
        // digits, 31 bytes, so it fits uncut.
        const std::string shadowRecordName =
            c.baseRecordName.size() == 63 ? std::string(25, 'n') + "000001" : c.baseRecordName + "000001";
        const std::pair<Ref<FolderItem>, std::string> files[] = {{base, c.baseRecordName},
                                                                 {shadow, shadowRecordName}};
        for (int which = 1; which <= 2; ++which) {
            const fw::MemoryBlock& record = filer.Record(which);
            const Ref<FolderItem>& file = files[which - 1].first;
            const std::string& name = files[which - 1].second;
            // 2 volume bytes, 4 folder bytes, 1 length byte and 63 name bytes make 70.
            ASSERT_EQ(record.Size(), 70);
            std::int16_t volume;
            std::int32_t folder;
            std::memcpy(&volume, record.Data(), 2);  // the processor's own byte order
            std::memcpy(&folder, record.Data() + 2, 4);
            EXPECT_EQ(volume, static_cast<std::int16_t>(file->MacVRefNum())) << "record " << which;
            EXPECT_EQ(folder, file->MacDirID()) << "record " << which;
            EXPECT_EQ(record.Byte(6), static_cast<Int32>(name.size())) << "record " << which;
            EXPECT_EQ(record.StringValue(7, static_cast<Int32>(name.size())), name) << "record " << which;
        }
        // Removes the shadow, which holds the old contents after the swap.
        filer.Abort();
    }
}

}  // namespace
