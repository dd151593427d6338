/*
 * Tests the file layer against a real temporary folder made fresh for each test. It covers
 * FolderItem paths and existence checks, byte-exact TextInputStream and TextOutputStream I/O, and
 * their refusal to open bad places. It also covers the type and creator codes, kept either in
 * extended attributes or in a hidden store chosen by FolderItem::SetForceCodeStore, and how
 * MoveFileTo, ExchangeFiles and ReplaceFile carry those codes with the contents. The last tests
 * check where TemporaryFolder, SpecialFolder::Preferences and the resource folder lookup land.
 * FolderItem::SetForceCodeStore and the replace-step hook are process-wide, so TearDown resets
 * both after every test, whether it passed or failed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ChildProcess.h"
#include "ExchangeFiles.h"
#include "FolderItem.h"
#include "ResourceFolder.h"
#include "ScopedEnv.h"
#include "SpecialFolder.h"
#include "TextInputStream.h"
#include "TextOutputStream.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

// A name with multibyte UTF-8 characters, so that names, paths and codes are all checked with
// bytes beyond ASCII.
const String kPrefsName = "Zorveloの設定";

// A fresh folder per test, removed afterwards.
class IoFileTest : public testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, so root_ takes the real name from tmpl. An ASSERT
    // failure here stops the test before its body runs.
    void SetUp() override {
        char tmpl[] = "/tmp/zorvelo-io-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dir = FolderItem::FromPath(root_);
    }
    // The hook and the forced store are global, so they are reset first; otherwise a failing test
    // would leave them set for the next one. The owner gets full rights on the root before
    // removal, and the error_code overloads keep teardown from throwing when something is already
    // gone.
    void TearDown() override {
        SetReplaceStepHookForTesting(nullptr);
        FolderItem::SetForceCodeStore(false);
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
        for (const String& extra : extraFolders_) fs::remove_all(extra, ec);
    }

    // Writes through std::ofstream rather than the classes under test, so that setup cannot hide a
    // fault in them. The temporary stream is closed at the end of its statement, before the item
    // is made.
    Ref<FolderItem> Write(const String& name, const String& bytes) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
        return FolderItem::FromPath(root_ + "/" + name);
    }
    // Reads the whole file as raw bytes. A missing or unreadable file reads as "".
    static String Read(const Ref<FolderItem>& f) {
        std::ifstream in(f->NativePath(), std::ios::binary);
        return String(std::istreambuf_iterator<char>(in), {});
    }
    // A folder on another file system than root_, when the machine has one.
    std::optional<String> OtherDeviceFolder() {
        struct stat a, b;
        if (::stat(root_.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
            return std::nullopt;
        char tmpl[] = "/dev/shm/zorvelo-io-XXXXXX";
        if (!::mkdtemp(tmpl)) return std::nullopt;
        extraFolders_.push_back(tmpl);
        return String(tmpl);
    }

    // root_ is the native path of the test folder; dir is the FolderItem for the same path.
    String root_;
    Ref<FolderItem> dir;
    std::vector<String> extraFolders_;
};

}  // namespace

// Child joins a name onto the parent's path without touching the disk, so the item may name a file
// that does not exist.
TEST_F(IoFileTest, NamesAndPaths) {
    auto f = dir->Child(kPrefsName);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Name(), kPrefsName);
    EXPECT_EQ(f->NativePath(), root_ + "/" + kPrefsName);
    EXPECT_EQ(f->Parent()->NativePath(), root_);
    EXPECT_FALSE(f->Exists());
    // "/" has no parent, and trailing slashes are dropped from a path.
    EXPECT_FALSE(FolderItem::FromPath("/")->Parent());
    EXPECT_EQ(FolderItem::FromPath(root_ + "//")->NativePath(), root_);
    // The three-argument String keeps the embedded NUL, so the last case is a real three-byte
    // name. Every one of these names must be refused with a null item.
    for (const String& bad : {String(""), String("."), String(".."), String("a/b"), String("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(dir->Child(bad));
    }
}

TEST_F(IoFileTest, ExistsAndDirectory) {
    Write(kPrefsName, "x");
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    // The dangling link points at a name that does not exist. Its case expects Exists to be true,
    // so existence is judged by the link itself and not by its target.
    ASSERT_EQ(::symlink("nowhere", (root_ + "/dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool exists, directory;
    };
    for (const Case& c : {Case{"Zorveloの設定", true, false}, Case{"sub", true, true},
                          Case{"dangling", true, false}, Case{"missing", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dir->Child(c.name)->Exists(), c.exists);
        EXPECT_EQ(dir->Child(c.name)->Directory(), c.directory);
    }
    EXPECT_TRUE(dir->Directory());
}

// Every byte value from 0 to 255 appears twice, with CR and LF mixed between them. Any newline
// translation or text decoding would therefore change the bytes read back.
TEST_F(IoFileTest, StreamsKeepEveryByteExactly) {
    String all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    const String content = "00" + all + "\r\n\n\r" + all;
    auto f = dir->Child(kPrefsName);
    auto out = TextOutputStream::Create(f);
    ASSERT_TRUE(out);
    // The content is written in three calls, one of them empty, to check that writes append and
    // that an empty write still succeeds.
    EXPECT_TRUE(out->Write("00"));
    EXPECT_TRUE(out->Write(content.substr(2)));
    EXPECT_TRUE(out->Write(""));
    EXPECT_TRUE(out->Close());
    EXPECT_FALSE(out->Failed());

    auto in = TextInputStream::Open(f);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadAll(), content);
    // Once a ReadAll has reached the end, another ReadAll gives "" and is not treated as a
    // failure.
    EXPECT_EQ(in->ReadAll(), "");  // at the end now
    in->Close();
    EXPECT_FALSE(in->Failed());

    // Create empties an existing file.
    auto again = TextOutputStream::Create(f);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Write("001"));
    EXPECT_TRUE(again->Close());
    EXPECT_EQ(Read(f), "001");
    // Create followed at once by Close leaves a zero-length file, so Create truncates even with
    // nothing written.
    auto empty = TextOutputStream::Create(f);
    ASSERT_TRUE(empty && empty->Close());
    EXPECT_EQ(Read(f), "");
}

TEST_F(IoFileTest, StreamsOnBadPlacesGiveNil) {
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    struct Case {
        const char* what;
        String path;
    };
    const Case cases[] = {
        {"missing file", root_ + "/missing"},
        {"folder", root_ + "/sub"},
        {"inside a missing folder", root_ + "/nofolder/file"},
        {"inside a file", root_ + "/file/child"},
    };
    // Written after the case table and before the loop, so "inside a file" really finds a regular
    // file in the way.
    Write("file", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(TextInputStream::Open(FolderItem::FromPath(c.path)));
        // Create on a missing file makes it, so only the input side is expected to fail for that
        // case.
        if (String(c.what) != "missing file") {
            EXPECT_FALSE(TextOutputStream::Create(FolderItem::FromPath(c.path)));
        }
    }
    // A folder nobody may write in, root included.
    EXPECT_FALSE(TextOutputStream::Create(FolderItem::FromPath("/proc/zorvelo-io-test")));
    EXPECT_FALSE(TextInputStream::Open(nullptr));
    EXPECT_FALSE(TextOutputStream::Create(nullptr));
}

// Nothing but a regular file is opened for reading, and opening never
// waits: a FIFO without a writer would block an ordinary open for good, so
// the opens run in a child with a bounded wait.
TEST_F(IoFileTest, InputStreamsOpenOnlyFilesAndNeverBlock) {
    ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    const String paths[] = {root_ + "/fifo", "/dev/null", "/dev/zero"};
    // The child counts the opens that succeed and exits with that count. An exit status of 0 means
    // nothing but regular files was opened.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int opened = 0;
        for (const String& path : paths)
            if (TextInputStream::Open(FolderItem::FromPath(path))) ++opened;
        ::_exit(opened);
    }
    // If the child has not finished within the limit, it is killed and reaped before the
    // assertion, so no stuck process outlives the test.
    const std::optional<int> status = WaitChildWithin(child, 10000);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(status) << "an open blocked";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "streams opened on something that is no file";
}

// Read(n) returns at most n bytes and fewer at the end. For "00123", Read(2) gives "00",
// Read(65536) gives the remaining "123", and a further Read gives "" without setting Failed.
TEST_F(IoFileTest, ReadTakesAtMostTheCount) {
    auto in = TextInputStream::Open(Write("file", "00123"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Read(2), "00");
    EXPECT_EQ(in->Read(0), "");
    EXPECT_EQ(in->Read(64 * 1024), "123");
    EXPECT_EQ(in->Read(1), "");
    EXPECT_FALSE(in->Failed());
}

TEST_F(IoFileTest, UnreadableAndReadOnlyPlacesGiveNil) {
    // Root ignores permission bits, so these opens would succeed and the checks would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    auto f = Write("secret", "x");
    // Mode 0 makes the file unreadable. The 0555 folder below lets its contents be listed but
    // blocks making a file or a folder in it.
    ASSERT_EQ(::chmod(f->NativePath().c_str(), 0), 0);
    EXPECT_FALSE(TextInputStream::Open(f));
    ASSERT_EQ(::mkdir((root_ + "/ro").c_str(), 0555), 0);
    EXPECT_FALSE(TextOutputStream::Create(dir->Child("ro")->Child(kPrefsName)));
    EXPECT_FALSE(dir->Child("ro")->Child("sub")->CreateFolder());
}

// The stream records the failure. Failed turns true, Close reports false, and the stream stays
// closed, so later writes and a second Close fail as well.
TEST_F(IoFileTest, FailedWriteIsReported) {
    // Every write to /dev/full fails for want of space.
    auto out = TextOutputStream::Create(FolderItem::FromPath("/dev/full"));
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->Write("00123"));
    EXPECT_TRUE(out->Failed());
    EXPECT_FALSE(out->Close());
    EXPECT_FALSE(out->Write("more"));  // closed
    EXPECT_FALSE(out->Close());
}

TEST_F(IoFileTest, MacCodesReadBackAsSet) {
    // Runs once per storage for the codes. The second pass uses other names so that it cannot find
    // codes set on the first pass's files.
    for (bool forceStore : {false, true}) {
        SCOPED_TRACE(forceStore ? "hidden store" : "extended attributes");
        FolderItem::SetForceCodeStore(forceStore);
        auto f = Write(kPrefsName + (forceStore ? "_1" : ""), "001");
        auto other = Write(forceStore ? "other_1" : "other", "x");
        EXPECT_EQ(f->MacType(), "");
        EXPECT_EQ(f->MacCreator(), "");
        EXPECT_TRUE(f->SetMacType("PREF"));
        EXPECT_TRUE(f->SetMacCreator("Zvro"));
        EXPECT_TRUE(other->SetMacType("TEXT"));
        EXPECT_EQ(f->MacType(), "PREF");
        EXPECT_EQ(f->MacCreator(), "Zvro");
        // A new item made for the same path reads the same type, so the codes belong to the file
        // on disk and not to the FolderItem object.
        EXPECT_EQ(dir->Child(f->Name())->MacType(), "PREF");  // a new item on the same path
        EXPECT_EQ(other->MacType(), "TEXT");
        EXPECT_EQ(other->MacCreator(), "");
        EXPECT_TRUE(f->SetMacCreator("ttxt"));
        EXPECT_EQ(f->MacCreator(), "ttxt");
        EXPECT_EQ(f->MacType(), "PREF");
        // Setting "" clears only the type; the creator stays as it was.
        EXPECT_TRUE(f->SetMacType(""));
        EXPECT_EQ(f->MacType(), "");
        EXPECT_EQ(f->MacCreator(), "ttxt");
        // Rewriting the file keeps its codes, as it keeps its inode.
        auto out = TextOutputStream::Create(f);
        ASSERT_TRUE(out && out->Write("002") && out->Close());
        EXPECT_EQ(f->MacCreator(), "ttxt");

        // A file that does not exist cannot take codes and reads as having none.
        auto missing = dir->Child("missing");
        EXPECT_FALSE(missing->SetMacType("PREF"));
        EXPECT_EQ(missing->MacType(), "");
    }
}

// The hidden store ties codes to the file itself, as the inline comments say. A new file under the
// old name, or a file renamed over it, therefore reads as having no codes.
TEST_F(IoFileTest, StoredCodesFollowTheFileAndNotTheName) {
    FolderItem::SetForceCodeStore(true);
    auto f = Write("a", "1");
    ASSERT_TRUE(f->SetMacType("PREF") && f->SetMacCreator("Zvro"));

    // A file deleted and made again under the name is another file.
    ASSERT_TRUE(f->Delete());
    Write("a", "2");
    EXPECT_EQ(f->MacType(), "");
    ASSERT_TRUE(f->SetMacType("PREF") && f->SetMacCreator("Zvro"));

    // Replaced behind our back (another inode): no codes either.
    Write("b", "3");
    ASSERT_EQ(::rename((root_ + "/b").c_str(), (root_ + "/a").c_str()), 0);
    EXPECT_EQ(f->MacType(), "");
}

// Another program's write of the store, run while a write of ours has read
// the store and not yet replaced it: one that gave up waiting for the lock
// we held while we were stopped.
struct Overtaking {
    // The item whose type the hook sets, and the type to set. The hook clears the item before its
    // own SetMacType, because that nested write passes the same step and would otherwise run the
    // hook again without end.
    static inline Ref<FolderItem> file;
    static inline String type;
    static void Hook(const char* step) {
        if (std::strcmp(step, "code store ready") != 0 || !file) return;
        const Ref<FolderItem> other = file;
        file = nullptr;
        EXPECT_TRUE(other->SetMacType(type));
    }
};

// A write of the store replaces it only while it holds what was read;
// otherwise the write is made again on what the other left, whose entries
// stay as the other left them.
TEST_F(IoFileTest, AStoreWriteOvertakenByAnotherKeepsWhatTheOtherWrote) {
    // otherBefore is the other file's type before the race, and otherWrites the type it writes
    // while our write is stopped.
    struct Case {
        const char* title;
        const char* otherBefore;
        const char* otherWrites;
    };
    const Case cases[] = {
        {"the other stores codes", "", "TEXT"},
        {"the other changes its codes", "TEXT", "ttxt"},
        {"the other clears its codes", "TEXT", ""},
    };
    FolderItem::SetForceCodeStore(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto f = Write(kPrefsName, "001");
        auto other = Write("other", "x");
        // f starts without a type, and the other file gets its starting type through the normal
        // path before the hook is installed.
        ASSERT_TRUE(f->SetMacType("") && other->SetMacType(c.otherBefore));

        Overtaking::file = other;
        Overtaking::type = c.otherWrites;
        // The hook is installed only around f's write, so the set-up writes above run undisturbed.
        SetReplaceStepHookForTesting(&Overtaking::Hook);
        EXPECT_TRUE(f->SetMacType("PREF"));
        SetReplaceStepHookForTesting(nullptr);
        // A non-null file means the hook never fired, and the race this case needs never took
        // place.
        EXPECT_FALSE(Overtaking::file) << "the write never reached the point before its replace";

        EXPECT_EQ(f->MacType(), "PREF");
        // Both writes must survive: f's PREF and the other's own entry, including a cleared one.
        EXPECT_EQ(other->MacType(), c.otherWrites);
    }
}

// Each pass moves a file from the tmp subfolder into the root, then exchanges it with another
// file. The expected codes follow the contents through both steps.
TEST_F(IoFileTest, CodesMoveWithTheFile) {
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 0755), 0);
    for (bool forceStore : {false, true}) {
        SCOPED_TRACE(forceStore ? "hidden store" : "extended attributes");
        FolderItem::SetForceCodeStore(forceStore);
        auto shadow = Write("tmp/shadow", "new");
        ASSERT_TRUE(shadow->SetMacType("PREF") && shadow->SetMacCreator("Zvro"));
        auto target = dir->Child(kPrefsName);
        ASSERT_TRUE(shadow->MoveFileTo(target));
        EXPECT_FALSE(shadow->Exists());
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(target->MacType(), "PREF");
        EXPECT_EQ(target->MacCreator(), "Zvro");

        // The exchange swaps contents and the codes that go with them.
        auto base = target;
        auto next = Write("tmp/next", "newer");
        ASSERT_TRUE(next->SetMacType("TEXT"));
        ASSERT_TRUE(ExchangeFiles(base, next));
        EXPECT_EQ(Read(base), "newer");
        EXPECT_EQ(Read(next), "new");
        EXPECT_EQ(base->MacType(), "TEXT");
        // next had only a type set, so after the exchange base reads an empty creator, and the
        // codes travel as a pair.
        EXPECT_EQ(base->MacCreator(), "");
        EXPECT_EQ(next->MacType(), "PREF");
        EXPECT_EQ(next->MacCreator(), "Zvro");
        // Both are deleted so that the next pass's MoveFileTo finds its target free, since
        // MoveFileTo never replaces a file.
        EXPECT_TRUE(base->Delete());
        EXPECT_TRUE(next->Delete());
    }
}

// A folder can hold codes as well as a regular file can.
TEST_F(IoFileTest, CodesOnAFolder) {
    ASSERT_EQ(::mkdir((root_ + "/" + kPrefsName).c_str(), 0755), 0);
    auto folder = dir->Child(kPrefsName);
    EXPECT_EQ(folder->MacType(), "");
    EXPECT_TRUE(folder->SetMacType("fold"));
    EXPECT_EQ(folder->MacType(), "fold");
}

TEST_F(IoFileTest, MoveFileToRefusesWhatItCannotDo) {
    auto a = Write("a", "A");
    auto b = Write("b", "B");
    // Each refusal must leave both files as they were; the two Read checks after the list confirm
    // it.
    EXPECT_FALSE(a->MoveFileTo(b));  // never replaces
    EXPECT_FALSE(a->MoveFileTo(nullptr));
    EXPECT_FALSE(dir->Child("missing")->MoveFileTo(dir->Child("c")));
    EXPECT_FALSE(a->MoveFileTo(dir->Child("nofolder")->Child("a")));
    EXPECT_FALSE(a->MoveFileTo(a));
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");
    // A move to another file system is refused rather than done as a copy, and the source stays in
    // place.
    if (auto other = OtherDeviceFolder()) {
        EXPECT_FALSE(a->MoveFileTo(FolderItem::FromPath(*other + "/a")));
        EXPECT_EQ(Read(a), "A");
    }
}

// Each failing exchange must leave both sides as they were, and must not create the missing one.
TEST_F(IoFileTest, ExchangeFailsCleanly) {
    auto a = Write("a", "A");
    auto b = Write("b", "B");
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    EXPECT_FALSE(ExchangeFiles(a, dir->Child("missing")));
    EXPECT_FALSE(ExchangeFiles(dir->Child("missing"), b));
    EXPECT_FALSE(ExchangeFiles(a, dir->Child("sub")));
    EXPECT_FALSE(ExchangeFiles(a, a));
    EXPECT_FALSE(ExchangeFiles(a, nullptr));
    EXPECT_FALSE(dir->Child("missing")->Exists());
    // An exchange across file systems is refused, and the file on the other device stays as it
    // was.
    if (auto other = OtherDeviceFolder()) {
        std::ofstream(*other + "/c") << "C";
        EXPECT_FALSE(ExchangeFiles(a, FolderItem::FromPath(*other + "/c")));
        EXPECT_EQ(Read(FolderItem::FromPath(*other + "/c")), "C");
    }
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");
    // After all those refusals, one valid exchange swaps the two contents.
    ASSERT_TRUE(ExchangeFiles(a, b));
    EXPECT_EQ(Read(a), "B");
    EXPECT_EQ(Read(b), "A");
}

// The replace that stands in when an exchange cannot be made: one rename,
// so the name always holds a whole file, and the codes go with the contents.
TEST_F(IoFileTest, ReplaceFilePutsAFileInAnothersPlace) {
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
    for (bool forceStore : {false, true}) {
        SCOPED_TRACE(forceStore ? "hidden store" : "extended attributes");
        FolderItem::SetForceCodeStore(forceStore);
        auto base = Write(kPrefsName, "old");
        ASSERT_TRUE(base->SetMacType("TEXT"));
        auto shadow = Write("tmp/shadow", "new");
        ASSERT_TRUE(shadow->SetMacType("PREF") && shadow->SetMacCreator("Zvro"));
        // The shadow takes the base's place with its own codes. The base's old TEXT type is gone,
        // not merged.
        ASSERT_TRUE(ReplaceFile(shadow, base));
        EXPECT_FALSE(shadow->Exists());
        EXPECT_EQ(Read(base), "new");
        EXPECT_EQ(base->MacType(), "PREF");
        EXPECT_EQ(base->MacCreator(), "Zvro");

        // A missing destination is simply made.
        auto again = Write("tmp/again", "x");
        auto fresh = dir->Child("fresh");
        ASSERT_TRUE(ReplaceFile(again, fresh));
        EXPECT_EQ(Read(fresh), "x");
        // Both are deleted so that the next pass starts with a free name and a missing
        // destination.
        EXPECT_TRUE(base->Delete());
        EXPECT_TRUE(fresh->Delete());
    }
    // The forced store stays off for the rest of the test, so the link and failure checks use
    // extended attributes.
    FolderItem::SetForceCodeStore(false);

    // A symbolic link in the way is replaced itself; what it points to stays.
    auto linked = Write("linked", "T");
    auto link = dir->Child("link");
    ASSERT_EQ(::symlink(linked->NativePath().c_str(), link->NativePath().c_str()), 0);
    ASSERT_TRUE(ReplaceFile(Write("tmp/incoming", "I"), link));
    EXPECT_EQ(Read(link), "I");
    EXPECT_EQ(Read(linked), "T");

    // Every refusal below must leave a's contents as they were, as the last check confirms.
    auto a = Write("a", "A");
    EXPECT_FALSE(ReplaceFile(dir->Child("missing"), a));
    EXPECT_FALSE(ReplaceFile(a, dir->Child("sub")));
    EXPECT_FALSE(ReplaceFile(dir->Child("sub"), a));
    EXPECT_FALSE(ReplaceFile(a, a));
    EXPECT_FALSE(ReplaceFile(a, nullptr));
    if (auto other = OtherDeviceFolder()) {
        std::ofstream(*other + "/c") << "C";
        EXPECT_FALSE(ReplaceFile(a, FolderItem::FromPath(*other + "/c")));
        EXPECT_EQ(Read(FolderItem::FromPath(*other + "/c")), "C");
    }
    EXPECT_EQ(Read(a), "A");
}

// CreateFolder makes any missing parents, and it succeeds again when the folder already exists.
TEST_F(IoFileTest, DeleteAndCreateFolder) {
    auto f = Write("f", "x");
    auto nested = dir->Child("x")->Child("y")->Child("z");
    EXPECT_TRUE(nested->CreateFolder());
    EXPECT_TRUE(nested->Directory());
    EXPECT_TRUE(nested->CreateFolder());  // already there
    // A folder cannot be made where a regular file lies on the path.
    EXPECT_FALSE(f->Child("sub")->CreateFolder());
    EXPECT_FALSE(dir->Child("x")->Delete());  // not empty
    EXPECT_TRUE(nested->Delete());
    EXPECT_FALSE(nested->Exists());
    EXPECT_TRUE(f->Delete());
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(f->Delete());
    EXPECT_FALSE(f->Exists());
}

TEST_F(IoFileTest, TemporaryFolderLiesOnTheItemsFileSystem) {
    // The test's own temporary folder, so that runs at the same time do not
    // write their shadows into one shared folder.
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 0755), 0);
    // ScopedEnv points TMPDIR at the test's own folder for the length of this scope.
    ScopedEnv tmpdir("TMPDIR", (root_ + "/tmp").c_str());
    std::vector<String> places = {root_};
    if (auto other = OtherDeviceFolder()) places.push_back(*other);
    for (const String& place : places) {
        SCOPED_TRACE(place);
        // The file need not exist; the folder that holds it decides where the temporary folder
        // goes.
        auto file = FolderItem::FromPath(place)->Child(kPrefsName);  // need not exist
        auto temp = file->TemporaryFolder();
        ASSERT_TRUE(temp);
        EXPECT_TRUE(temp->Directory());
        struct stat a, b;
        ASSERT_EQ(::stat(place.c_str(), &a), 0);
        ASSERT_EQ(::stat(temp->NativePath().c_str(), &b), 0);
        // The temporary folder must share the item's device, so that an exchange or rename between
        // them can work.
        EXPECT_EQ(a.st_dev, b.st_dev);
        // MacVRefNum is the device number and MacDirID the inode of the folder holding the file,
        // both cast to Int32.
        EXPECT_EQ(file->MacVRefNum(), static_cast<Int32>(a.st_dev));
        EXPECT_EQ(file->MacDirID(), static_cast<Int32>(a.st_ino));

        // A shadow written there can take the file's place.
        std::ofstream(file->NativePath()) << "old";
        auto shadow = temp->Child("io-test-shadow");
        auto out = TextOutputStream::Create(shadow);
        ASSERT_TRUE(out && out->Write("new") && out->Close());
        EXPECT_TRUE(ExchangeFiles(file, shadow));
        EXPECT_EQ(Read(file), "new");
        EXPECT_TRUE(shadow->Delete());
    }
    // With no folder to hold the file, there is no device to match, so the result is null.
    EXPECT_FALSE(dir->Child("nofolder")->Child("f")->TemporaryFolder());
}

TEST_F(IoFileTest, PreferencesFolderFollowsXdgConfigHome) {
    {
        // An absolute XDG_CONFIG_HOME is used as given. It is created if needed, as cfg/deeper
        // does not exist beforehand.
        ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/cfg/deeper").c_str());
        auto prefs = SpecialFolder::Preferences();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->NativePath(), root_ + "/cfg/deeper");
        EXPECT_TRUE(prefs->Directory());
    }
    // A null value (traced as unset), an empty value or a relative path all fall back to
    // HOME/.config, which is created.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        ScopedEnv x("XDG_CONFIG_HOME", xdg);
        ScopedEnv home("HOME", root_.c_str());
        auto prefs = SpecialFolder::Preferences();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->NativePath(), root_ + "/.config");
        EXPECT_TRUE(prefs->Directory());
    }
    {
        // A preferences folder cannot exist at a regular file or below one, so both cases give
        // null.
        Write("afile", "x");
        ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/afile").c_str());
        EXPECT_FALSE(SpecialFolder::Preferences());
        ScopedEnv xdg2("XDG_CONFIG_HOME", (root_ + "/afile/sub").c_str());
        EXPECT_FALSE(SpecialFolder::Preferences());
    }
}

// Only the program's own places count: a copy without its Resources folder
// must not pick up the folder of the tree it was built in.
TEST_F(IoFileTest, ResourceFolderIsSoughtOnlyBesideTheProgramAndInItsShareFolder) {
    // The test binary's own Resources folder must exist, or the "neither" case could not show that
    // it is avoided.
    const String buildResources = fs::read_symlink("/proc/self/exe").parent_path().string() + "/Resources";
    ASSERT_TRUE(fs::is_directory(buildResources));
    const String bin = root_ + "/prefix/bin";
    const String beside = bin + "/Resources";
    const String share = root_ + "/prefix/share/zorvelo";
    const struct {
        const char* what;
        bool makeBeside, makeShare;
        String expected;  // "" when the found folder is not one of these two
    } cases[] = {
        {"beside the program", true, false, beside},
        {"both: beside wins", true, true, beside},
        {"the prefix's share folder", false, true, share},
        {"neither", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The prefix tree is rebuilt for each case, so no folder is left over from an earlier
        // case.
        fs::remove_all(root_ + "/prefix", ec);
        fs::create_directories(bin);
        if (c.makeBeside) fs::create_directories(beside);
        if (c.makeShare) fs::create_directories(share);
        // ResourceFolderFor is asked about the fake bin folder, not the test binary's real folder.
        Ref<FolderItem> found = ResourceFolderFor(bin);
        ASSERT_TRUE(found);
        if (!c.expected.empty()) {
            EXPECT_TRUE(fs::equivalent(found->NativePath(), c.expected, ec)) << found->NativePath();
            continue;
        }
        // Nothing of this copy's own: the folder beside it, which does not
        // exist, or the installed one, but never the build tree's.
        EXPECT_FALSE(fs::equivalent(found->NativePath(), buildResources, ec)) << found->NativePath();
        // When nothing local is found, the answer may be the missing folder beside the program.
        // Assets asked of it give null rather than failing hard.
        if (found->NativePath() == beside) {
            EXPECT_FALSE(found->Exists());
            EXPECT_FALSE(found->Child("IconPict.png")->OpenAsPicture());
        } else {
            EXPECT_NE(found->NativePath().find("/share/zorvelo"), String::npos) << found->NativePath();
        }
    }
}

TEST_F(IoFileTest, ResourceFolderIsFoundBesideTheExecutable) {
    const String exe = fs::read_symlink("/proc/self/exe").parent_path().string();
    // With no override set, ResourceFolder gives the Resources folder beside the running
    // executable.
    auto res = ResourceFolder();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->NativePath(), exe + "/Resources");

    // A missing folder answers nil for every asset, and nothing crashes.
    SetResourceFolder(dir->Child("no-resources"));
    auto missing = ResourceFolder();
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->Exists());
    EXPECT_FALSE(missing->Child("BallSnd.wav")->Exists());
    EXPECT_FALSE(missing->Child("BallSnd.wav")->OpenAsSound());
    EXPECT_FALSE(missing->Child("BallPict.png")->OpenAsPicture());
    SetResourceFolder(nullptr);
    EXPECT_EQ(ResourceFolder()->NativePath(), exe + "/Resources");
}
