#include "ApplPreferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ExchangeFiles.h"
#include "FolderItem.h"
#include "LockWait.h"
#include "ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using fw::FolderItem;
using fw::Int32;
using fw::Ref;
using fw::String;

const String kName = "Zorveloの設定";
const String kCreator = "Zvro";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The line a failed save prints.
std::string NotSavedLine(const fs::path& file, const std::string& cause) {
    return "zorvelo: this run's settings were not saved to " + file.string() + ": " + cause + "\n";
}

// Waits on a child are bounded, so a stuck child fails the test.
constexpr int kChildWaitMs = 10000;

ino_t Inode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Lets a test look at the store's own fields.
class OpenPreferences : public ApplPreferences {
public:
    OpenPreferences() : ApplPreferences(kName, kCreator) {}
    String Saved() const { return SavedData; }
};

// Every test gets its own Preferences folder (XDG_CONFIG_HOME) and its own
// temporary folder (TMPDIR) for the shadow files.
class PrefsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(Base()) + "/applprefs-test-XXXXXX";
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "tmp");
        config.emplace("XDG_CONFIG_HOME", (root / "config").c_str());
        tmpdir.emplace("TMPDIR", (root / "tmp").c_str());
    }
    void TearDown() override {
        FolderItem::SetForceCodeStore(false);
        tmpdir.reset();
        config.reset();
        fs::remove_all(root);
    }

    // Where the test folders go.
    virtual const char* Base() const { return "/tmp"; }

    fs::path Prefs() const { return root / "config"; }
    fs::path Path(const String& name = kName) const { return Prefs() / name; }

    // A file in the Preferences folder with the given content and codes.
    void Put(const String& name, const String& bytes, const String& type = "PREF",
             const String& creator = kCreator) {
        fs::create_directories(Prefs());
        std::ofstream(Path(name), std::ios::binary) << bytes;
        Ref<FolderItem> f = fw::New<FolderItem>(Path(name).string());
        f->SetMacType(type);
        f->SetMacCreator(creator);
    }

    // Shadow files left behind in the temporary folder.
    std::vector<String> Leftovers() const {
        std::vector<String> names;
        for (const auto& e : fs::recursive_directory_iterator(root / "tmp"))
            if (!e.is_directory()) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path root;

private:
    std::optional<ScopedEnv> config, tmpdir;
};

// --- the file -------------------------------------------------------------

TEST_F(PrefsFileTest, FirstRunWithoutFileSavesTheDefaultAsThreeBytes) {
    {
        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        EXPECT_EQ(prefs.GetData(), "");
        EXPECT_TRUE(prefs.DefaultData("1"));
        EXPECT_EQ(prefs.GetData(), "1");
        prefs.Save();
    }
    EXPECT_EQ(ReadBytes(Path()), "001");
    Ref<FolderItem> f = fw::New<FolderItem>(Path().string());
    EXPECT_EQ(f->MacType(), "PREF");
    EXPECT_EQ(f->MacCreator(), "Zvro");
    EXPECT_TRUE(Leftovers().empty());

    ApplPreferences nextRun(kName, kCreator);
    nextRun.Restore();
    EXPECT_EQ(nextRun.GetData(), "1");
}

TEST_F(PrefsFileTest, RestoreReadsWhatFollowsTheTag) {
    String everyByte = "";
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    struct Case {
        String content;
        String data;
    };
    const Case cases[] = {
        {"", ""},          {"0", ""},         {"00", ""},
        {"001", "1"},      {"01x", ""},       {"01xyz", ""},
        {"x00abc", ""},    {"0a1", ""},       {"00abc", "abc"},
        {"00" + everyByte, everyByte},
        {"00112312412512600001tail", "112312412512600001tail"},
        // The largest file still taken as settings.
        {"00" + String(64 * 1024 - 2, 'Y'), String(64 * 1024 - 2, 'Y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("content of " + std::to_string(c.content.size()) + " bytes: " + c.content.substr(0, 6));
        Put(kName, c.content);
        OpenPreferences prefs;
        prefs.SetData("stale");
        prefs.Restore();
        EXPECT_EQ(prefs.GetData(), c.data);
        EXPECT_EQ(prefs.Saved(), c.data);
    }
}

TEST_F(PrefsFileTest, BytesRoundTripThroughSaveAndRestore) {
    String data = "";
    for (int b = 255; b >= 0; --b) data.push_back(static_cast<char>(b));
    {
        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        prefs.SetData(data);
        prefs.Save();
    }
    EXPECT_EQ(ReadBytes(Path()), "00" + data);
    ApplPreferences again(kName, kCreator);
    again.Restore();
    EXPECT_EQ(again.GetData(), data);
}

TEST_F(PrefsFileTest, NameSearchPassesForeignFilesAndStopsReadingAtAFreeName) {
    struct Existing {
        String name;
        String content;
        String type;
        String creator;
        bool folder;
    };
    struct Case {
        const char* title;
        std::vector<Existing> existing;
        String read;        // what Restore finds
        String written;     // the name Save writes
    };
    const String n0 = kName, n1 = kName + "_1", n2 = kName + "_2";
    const Case cases[] = {
        {"own file", {{n0, "00own", "PREF", "Zvro", false}}, "own", n0},
        {"other type", {{n0, "00foreign", "TEXT", "Zvro", false}}, "", n1},
        {"other creator", {{n0, "00foreign", "PREF", "ttxt", false}}, "", n1},
        // Codes lost by a copy, a restore or an editor: still ours, and
        // the save gives them back.
        {"no codes", {{n0, "00codes lost", "", "", false}}, "codes lost", n0},
        // Without codes, only what looks like settings is ours: a document
        // or a file of zeros of that name belongs to someone else.
        {"no codes, just the tag", {{n0, "00", "", "", false}}, "", n0},
        {"no codes, a document", {{n0, "Dear diary", "", "", false}}, "", n1},
        {"no codes, zeros", {{n0, String(64, '\0'), "", "", false}}, "", n1},
        {"no codes, empty", {{n0, "", "", "", false}}, "", n1},
        {"no codes, one byte", {{n0, "0", "", "", false}}, "", n1},
        {"only a type", {{n0, "00foreign", "PREF", "", false}}, "", n1},
        {"only a creator", {{n0, "00foreign", "", "Zvro", false}}, "", n1},
        {"a folder", {{n0, "", "", "", true}}, "", n1},
        {"foreign, own _1",
         {{n0, "00foreign", "TEXT", "ttxt", false}, {n1, "00mine", "PREF", "Zvro", false}},
         "mine",
         n1},
        {"foreign, free _1, own _2",
         {{n0, "00foreign", "TEXT", "ttxt", false}, {n2, "00later", "PREF", "Zvro", false}},
         "",
         n1},
        {"two foreign",
         {{n0, "00foreign", "TEXT", "ttxt", false}, {n1, "00foreign", "PREF", "Othr", false}},
         "",
         n2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(Prefs());
        fs::create_directories(Prefs());
        for (const Existing& e : c.existing) {
            if (e.folder)
                fs::create_directories(Path(e.name));
            else
                Put(e.name, e.content, e.type, e.creator);
        }

        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        EXPECT_EQ(prefs.GetData(), c.read);
        prefs.SetData("new");
        prefs.Save();

        EXPECT_EQ(ReadBytes(Path(c.written)), "00new");
        Ref<FolderItem> written = fw::New<FolderItem>(Path(c.written).string());
        EXPECT_EQ(written->MacType(), "PREF");
        EXPECT_EQ(written->MacCreator(), "Zvro");
        // Every other file is left exactly as it was.
        for (const Existing& e : c.existing) {
            if (e.name == c.written) continue;
            if (e.folder) {
                EXPECT_TRUE(fs::is_directory(Path(e.name)));
            } else {
                EXPECT_EQ(ReadBytes(Path(e.name)), e.content) << e.name;
            }
        }
    }
}

TEST_F(PrefsFileTest, SaveWritesOnlyWhenChangedOrInSaveMode) {
    struct Case {
        const char* title;
        Int32 saveMode;
        std::vector<String> edits;  // one-byte writes at position 2
        String content;             // the file afterwards
        bool writes;
    };
    const Case cases[] = {
        {"unchanged", 0, {}, "00abc", false},
        {"unchanged, save mode", 1, {}, "00abc", true},
        {"changed", 0, {"x"}, "00axc", true},
        {"changed back", 0, {"x", "b"}, "00abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Put(kName, "00abc");
        const ino_t before = Inode(Path());
        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        prefs.SetSaveMode(c.saveMode);
        for (const String& edit : c.edits) prefs.SetPartData(edit, 2);
        prefs.Save();
        EXPECT_EQ(ReadBytes(Path()), c.content);
        // A write puts a new file in place; without one the old file stays.
        EXPECT_EQ(Inode(Path()) != before, c.writes);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(PrefsFileTest, SavedDataStaysWhatWasRead) {
    Put(kName, "00abc");
    OpenPreferences prefs;
    prefs.Restore();
    prefs.SetData("xyz");
    prefs.Save();
    EXPECT_EQ(prefs.Saved(), "abc");
    // Something else rewrites the file; the next save in this run still writes.
    Put(kName, "00other");
    prefs.Save();
    EXPECT_EQ(ReadBytes(Path()), "00xyz");
}

TEST_F(PrefsFileTest, NoPreferencesFolderReadsEmptyWritesNothingAndSaysWhichFolder) {
    std::ofstream(root / "plainfile") << "x";
    struct Case {
        const char* title;
        fs::path config;
        std::string cause;
    };
    const Case cases[] = {
        {"a file", root / "plainfile", "cannot make or use the folder " + (root / "plainfile").string() + ": Not a directory"},
        {"below a file", root / "plainfile" / "sub",
         "cannot make or use the folder " + (root / "plainfile").string() + ": Not a directory"},
        // Nobody, root included, may make a folder there.
        {"an unwritable place", "/proc/zorvelo-prefs-test",
         "cannot make or use the folder /proc/zorvelo-prefs-test: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.config.c_str());
        ApplPreferences prefs(kName, kCreator);
        testing::internal::CaptureStderr();
        prefs.Restore();
        EXPECT_EQ(prefs.GetData(), "");
        prefs.SetData("1");
        prefs.Save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), NotSavedLine(kName, c.cause));
        EXPECT_EQ(ReadBytes(root / "plainfile"), "x");
    }
}

// --- what is at the file's name ---------------------------------------------

// The line a start prints for a name it passes over.
std::string LeftAloneLine(const fs::path& file, const std::string& why) {
    return "zorvelo: left " + file.string() + " alone, settings are kept under another name: " + why + "\n";
}

// What a name holds, to see that nothing changed it: the entry itself (links
// not followed), a link's target, and a file's bytes unless it is huge.
std::string Fingerprint(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    std::ostringstream s;
    s << std::oct << st.st_mode << std::dec << " inode " << st.st_ino << " size " << st.st_size;
    if (S_ISLNK(st.st_mode)) s << " -> " << fs::read_symlink(path).string();
    if (S_ISREG(st.st_mode) && st.st_size <= 1024 * 1024) s << " bytes hashed " << std::hash<std::string>{}(ReadBytes(path));
    return s.str();
}

constexpr uid_t kNobody = 65534;

// A run in a child process with its stderr caught: a run that blocks (on a
// FIFO, say) fails its test instead of stopping the suite. As root, a child
// that must meet the permissions an ordinary user meets runs as nobody.
struct GuardedRun {
    bool ended = false;
    bool skipped = false;  // could not become an ordinary user
    String result;         // what `run` returned
    String err;            // what the run printed on stderr
};

// A run of the game that reads its settings, changes them to `data` and
// saves them; what it holds afterwards.
String SaveData(const String& data) {
    ApplPreferences prefs(kName, kCreator);
    prefs.Restore();
    prefs.SetData(data);
    prefs.Save();
    return prefs.GetData();
}

GuardedRun RunGuarded(const fs::path& root, const std::function<String()>& run, bool asOrdinaryUser) {
    GuardedRun out;
    const fs::path resultFile = root / "run.result", errFile = root / "run.err";
    const int resultFd = ::open(resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (resultFd < 0 || errFd < 0) return out;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errFd, STDERR_FILENO);
        if (asOrdinaryUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(77);
        try {
            const String result = run();
            if (::write(resultFd, result.data(), result.size()) != static_cast<ssize_t>(result.size())) ::_exit(2);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(resultFd);
    ::close(errFd);
    if (child < 0) return out;
    const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    out.ended = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    out.skipped = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 77;
    out.result = ReadBytes(resultFile);
    out.err = ReadBytes(errFile);
    return out;
}

// Anything at the name that is not a settings file the game can read is
// left as it is: no run blocks on it, reads it whole or writes it. The
// settings go to the next free name, and each start says why in one line.
TEST_F(PrefsFileTest, WhatIsNoReadableSettingsFileIsLeftAloneAndTold) {
    const fs::path path = Path();
    struct Case {
        const char* title;
        std::function<void()> make;
        std::string why;
        bool asOrdinaryUser = false;
        // Codes kept in the hidden store, where they read back even when the
        // file itself cannot be read.
        bool codeStore = false;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO"},
        {"a socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(path.string().size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, path.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         "it is a socket"},
        {"a folder", [&] { fs::create_directories(path); }, "it is a folder"},
        {"a folder with our codes",
         [&] {
             fs::create_directories(path);
             Ref<FolderItem> f = fw::New<FolderItem>(path.string());
             f->SetMacType("PREF");
             f->SetMacCreator(kCreator);
         },
         "it is a folder"},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", path); }, "it is a device"},
        {"a dangling link", [&] { fs::create_symlink(root / "nothing", path); },
         "it is a symbolic link to a missing file"},
        {"a link loop", [&] { fs::create_symlink(path, path); },
         "it cannot be reached: Too many levels of symbolic links"},
        {"a huge file of ours",
         [&] {
             Put(kName, "00112312412512600001");
             fs::resize_file(path, 64 * 1024 + 1);
         },
         "it is larger than 64 KiB"},
        {"a gigabyte of zeros",
         [&] {
             std::ofstream(path, std::ios::binary).close();
             fs::resize_file(path, std::uintmax_t{1} << 30);
         },
         "it is larger than 64 KiB"},
        // Reading past the start of one's own memory always fails.
        {"a file whose read fails", [&] { fs::create_symlink("/proc/self/mem", path); },
         "it cannot be read: Input/output error"},
        {"a file the user may not read",
         [&] {
             Put(kName, "00112312412512600001");
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         },
         "it cannot be read: Permission denied", true},
        {"a file of ours the user may not read",
         [&] {
             Put(kName, "00112312412512600001");
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         },
         "it cannot be read: Permission denied", true, true},
        {"a file of ours whose read fails",
         [&] {
             fs::create_symlink("/proc/self/mem", path);
             Ref<FolderItem> f = fw::New<FolderItem>(path.string());
             ASSERT_TRUE(f->SetMacType("PREF") && f->SetMacCreator(kCreator));
         },
         "it cannot be read: Input/output error", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(Prefs());
        fs::create_directories(Prefs());
        FolderItem::SetForceCodeStore(c.codeStore);
        c.make();
        if (c.asOrdinaryUser && ::geteuid() == 0) {
            for (const auto& e : fs::recursive_directory_iterator(root))
                ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
        }
        const std::string before = Fingerprint(path);

        // The first start passes it over and saves under the next name...
        GuardedRun first = RunGuarded(
            root,
            [] {
                ApplPreferences prefs(kName, kCreator);
                prefs.Restore();
                const String read = prefs.GetData();
                prefs.SetData("new");
                prefs.Save();
                return read;
            },
            c.asOrdinaryUser);
        if (first.skipped) GTEST_SKIP() << "cannot run as nobody here";
        if (!first.ended) {
            ADD_FAILURE() << "the run blocked or failed";
            continue;
        }
        EXPECT_EQ(first.result, "");
        EXPECT_EQ(first.err, LeftAloneLine(path, c.why));
        EXPECT_EQ(Fingerprint(path), before);
        EXPECT_EQ(ReadBytes(Path(kName + "_1")), "00new");

        // ...where the next start finds them.
        GuardedRun next = RunGuarded(
            root,
            [] {
                ApplPreferences prefs(kName, kCreator);
                prefs.Restore();
                return prefs.GetData();
            },
            c.asOrdinaryUser);
        EXPECT_TRUE(next.ended) << "the run blocked or failed";
        EXPECT_EQ(next.result, "new");
        EXPECT_EQ(next.err, LeftAloneLine(path, c.why));
        EXPECT_EQ(Fingerprint(path), before);
    }
}

// People who keep their configuration elsewhere link the file there.
TEST_F(PrefsFileTest, ALinkToASettingsFileIsReadAsTheFile) {
    struct Case {
        const char* title;
        String type, creator;
    };
    const Case cases[] = {{"with codes", "PREF", kCreator}, {"without codes", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(Prefs());
        fs::create_directories(root / "repo");
        fs::create_directories(Prefs());
        std::ofstream(root / "repo" / "settings", std::ios::binary) << "00112312412512600001";
        Ref<FolderItem> target = fw::New<FolderItem>((root / "repo" / "settings").string());
        target->SetMacType(c.type);
        target->SetMacCreator(c.creator);
        fs::create_symlink(root / "repo" / "settings", Path());

        ApplPreferences prefs(kName, kCreator);
        testing::internal::CaptureStderr();
        prefs.Restore();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(prefs.GetData(), "112312412512600001");
    }
}

// Preferences whose save has something happen to its file right after the
// name search checked it.
class PrefsChangedAfterTheCheck : public ApplPreferences {
public:
    explicit PrefsChangedAfterTheCheck(std::function<void()> change)
        : ApplPreferences(kName, kCreator), change_(std::move(change)) {}

protected:
    Ref<FolderItem> MacFileMake(bool forWriting) override {
        Ref<FolderItem> found = ApplPreferences::MacFileMake(forWriting);
        if (forWriting && change_) std::exchange(change_, nullptr)();
        return found;
    }

private:
    std::function<void()> change_;
};

// The save replaces the file it checked: a link pointed elsewhere meanwhile
// leads it nowhere else, and a file that took the checked one's place is
// left as it is (one line), unless another save of the game put it there.
TEST_F(PrefsFileTest, TheSaveReplacesOnlyTheFileItChecked) {
    enum Change { RepointLink, ForeignOverLinked, ForeignOverFile, AnotherSaveOverFile };
    struct Case {
        const char* title;
        Change change;
        const char* settingsAfter;  // repo/settings, or the file itself without a link
        bool saved;
    };
    const Case cases[] = {
        {"the link is pointed at another file", RepointLink, "00new", true},
        {"another file is put where the link leads", ForeignOverLinked, "not ours", false},
        {"another file is put at the name", ForeignOverFile, "not ours", false},
        {"another save of the game puts its file there", AnotherSaveOverFile, "00new", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const fs::path repo = root / "repo";
        fs::create_directories(repo);
        const bool linked = c.change == RepointLink || c.change == ForeignOverLinked;
        const fs::path settings = linked ? repo / "settings" : Path();
        Put(kName, "00old");
        if (linked) {
            fs::rename(Path(), settings);
            fs::create_symlink(settings, Path());
        }
        const fs::path other = repo / "other";
        std::ofstream(other, std::ios::binary) << "not ours";
        const std::string otherBefore = Fingerprint(other);
        PrefsChangedAfterTheCheck prefs([&] {
            switch (c.change) {
                case RepointLink:
                    fs::remove(Path());
                    fs::create_symlink(other, Path());
                    break;
                case ForeignOverLinked:
                case ForeignOverFile: fs::rename(other, settings); break;
                case AnotherSaveOverFile: {
                    std::ofstream(other, std::ios::binary) << "00theirs";
                    Ref<FolderItem> theirs = fw::New<FolderItem>(other.string());
                    theirs->SetMacType("PREF");
                    theirs->SetMacCreator(kCreator);
                    fs::rename(other, settings);
                    break;
                }
            }
        });
        prefs.Restore();
        ASSERT_EQ(prefs.GetData(), "old");
        prefs.SetData("new");
        testing::internal::CaptureStderr();
        prefs.Save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.saved ? "" : NotSavedLine(Path(), "another file took its place during the save"));
        EXPECT_EQ(ReadBytes(settings), c.settingsAfter);
        if (c.change == RepointLink) {
            EXPECT_EQ(fs::read_symlink(Path()), other);
            EXPECT_EQ(Fingerprint(other), otherBefore) << "the file the link now leads to";
        }
        EXPECT_TRUE(Leftovers().empty());
        fs::remove_all(repo);
        fs::remove(Path());
    }
}

// A shadow that cannot be written whole must not take the good file's place.
TEST_F(PrefsFileTest, FailedWriteKeepsTheGoodFile) {
    Put(kName, "00good");
    ApplPreferences prefs(kName, kCreator);
    prefs.Restore();
    prefs.SetData(String(64 * 1024, 'Z'));

    // A file size limit makes the write fail as a full disk would.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    prefs.Save();
    const std::string said = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadBytes(Path()), "00good");
    EXPECT_TRUE(Leftovers().empty()) << "the broken shadow is discarded";
    EXPECT_EQ(said, NotSavedLine(Path(), "File too large"));

    // Once the space is back the same save goes through, silently.
    testing::internal::CaptureStderr();
    prefs.Save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadBytes(Path()), "00" + String(64 * 1024, 'Z'));
}

// Saves cut short by SIGKILL at random moments leave the old file or the
// new one, whole, every time. On a memory file system when there is one:
// a kill must wait for a disk sync to finish, which would only slow this down.
class PrefsKillTest : public PrefsFileTest {
protected:
    const char* Base() const override { return fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }
};

TEST_F(PrefsKillTest, KilledSaveLeavesOldOrNewFileWhole) {
    const String first = "112312412512600001";
    const String second = "C0000010020031234" + String(300, '2');
    {
        ApplPreferences prefs(kName, kCreator);
        prefs.SetData(first);
        prefs.Save();
    }
    // Time a few saves, to kill within the span of the next ones.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        ApplPreferences prefs(kName, kCreator);
        prefs.SetData(i % 2 == 0 ? second : first);
        prefs.Save();
    }
    const double saveUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 4;

    std::mt19937 rng(20120519);
    std::uniform_real_distribution<double> delay(0.0, 3.0 * saveUs);
    for (int round = 0; round < 80; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            try {
                ApplPreferences prefs(kName, kCreator);
                for (unsigned i = 0;; ++i) {
                    prefs.SetData(i % 2 == 0 ? second : first);
                    prefs.Save();
                    if (i == 0) {
                        const char started = 1;
                        if (::write(ready[1], &started, 1) != 1) break;
                    }
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        char started = 0;
        const bool saved = ReadByteWithin(ready[0], started, kChildWaitMs);
        ::close(ready[0]);
        if (!saved) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "the saving child never saved";
        }
        const long ns = static_cast<long>(delay(rng) * 1000.0);
        struct timespec pause {
            ns / 1'000'000'000, ns % 1'000'000'000
        };
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
        ASSERT_TRUE(status) << "the killed child did not end";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "the saving child stopped by itself";

        const String content = ReadBytes(Path());
        ASSERT_TRUE(content == "00" + first || content == "00" + second)
            << "round " << round << ": " << content.size() << " bytes";
        ApplPreferences reader(kName, kCreator);
        reader.Restore();
        ASSERT_EQ("00" + reader.GetData(), content) << "round " << round;
    }
}

// Programs saving at the same moment share the temporary folder: none may
// write into another's shadow, so each file ends up with its own settings.
TEST_F(PrefsKillTest, ConcurrentSavesKeepTheirOwnSettings) {
    const int writers = 4, saves = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const fs::path config = root / ("config" + std::to_string(w));
        fs::create_directories(config);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            int wrong = 0;
            try {
                for (int i = 0; i < saves; ++i) {
                    const String data = "writer" + std::to_string(w) + "save" + std::to_string(i);
                    ApplPreferences prefs(kName, kCreator);
                    prefs.SetData(data);
                    prefs.Save();
                    if (ReadBytes(config / kName) != "00" + data) ++wrong;
                }
            } catch (...) {
                ++wrong;
            }
            ::_exit(wrong == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
        ASSERT_TRUE(status) << "a saving child did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "a file took another's settings";
    }
    EXPECT_TRUE(Leftovers().empty());
}

// A save that clears away what killed saves left behind never touches the
// shadow of a save that another program is still making.
TEST_F(PrefsKillTest, ASaveLeavesAnotherProgramsShadowAlone) {
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const fs::path otherConfig = root / "other-config";
    fs::create_directories(otherConfig);
    std::ofstream(otherConfig / kName, std::ios::binary) << "00before";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", otherConfig.c_str(), 1);
        static int readyFd, goFd;
        readyFd = ready[1];
        goFd = go[0];
        // Stops with its shadow written, until the parent has saved.
        fw::SetReplaceStepHookForTesting([](const char* step) {
            if (std::strcmp(step, "codes stored ahead") != 0) return;
            char byte = 1;
            if (::write(readyFd, &byte, 1) != 1 || ::read(goFd, &byte, 1) != 1) ::_exit(2);
        });
        try {
            ApplPreferences prefs(kName, kCreator);
            prefs.SetData("other");
            prefs.Save();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_TRUE(ReadByteWithin(ready[0], byte, kChildWaitMs)) << "the other save never got this far";
    const std::vector<String> othersShadow = Leftovers();
    ASSERT_EQ(othersShadow.size(), 1u);

    ApplPreferences prefs(kName, kCreator);
    prefs.SetData("mine");
    prefs.Save();
    EXPECT_EQ(ReadBytes(Path()), "00mine");
    EXPECT_EQ(Leftovers(), othersShadow);

    EXPECT_EQ(::write(go[1], &byte, 1), 1);
    const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
    ::close(ready[0]);
    ::close(go[1]);
    ASSERT_TRUE(status) << "the other save did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(ReadBytes(otherConfig / kName), "00other");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the emptied shadow folder goes";
}

// --- places that only mounts make ---------------------------------------------

// Bind mounts, read-only mounts and file systems without extended
// attributes. Mounting needs root (CAP_SYS_ADMIN); elsewhere these tests are
// skipped.
class PrefsMountTest : public PrefsFileTest {
protected:
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        mounts.clear();
        PrefsFileTest::TearDown();
    }
    // False, with the reason in `whyNot`, when mounting is not allowed here.
    bool Mount(const fs::path& source, const fs::path& target, const char* type, unsigned long flags) {
        if (::mount(source.c_str(), target.c_str(), type, flags, nullptr) != 0) {
            whyNot = std::string("cannot mount here (") + std::strerror(errno) + "): mounting needs root";
            return false;
        }
        mounts.push_back(target);
        return true;
    }
    bool BindMount(const fs::path& source, const fs::path& target) {
        return Mount(source, target, nullptr, MS_BIND);
    }
    bool MakeReadOnly(const fs::path& target) {
        return Mount(target, target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY);
    }
    // Files in the Preferences folder and below, the hidden code store aside.
    std::vector<String> PrefsFiles() const {
        std::vector<String> names;
        for (const auto& e : fs::recursive_directory_iterator(Prefs()))
            if (!e.is_directory() && e.path().filename() != ".zorvelo-filecodes")
                names.push_back(e.path().lexically_relative(Prefs()).string());
        return names;
    }
    // A run that reads "old" and saves "new"; what it said on stderr.
    std::string SaveOldAsNew() {
        testing::internal::CaptureStderr();
        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        EXPECT_EQ(prefs.GetData(), "old");
        prefs.SetData("new");
        prefs.Save();
        return testing::internal::GetCapturedStderr();
    }
    std::vector<fs::path> mounts;
    std::string whyNot;
};

// The config folder reached through a bind mount, the temporary folder on
// the same device but another mount: files cannot be renamed between them.
TEST_F(PrefsMountTest, ABindMountedConfigFolderKeepsItsFileAndTakesTheNewOne) {
    fs::create_directories(root / "real-config");
    fs::create_directories(Prefs());
    if (!BindMount(root / "real-config", Prefs())) GTEST_SKIP() << whyNot;
    Put(kName, "00old");
    ASSERT_EQ(fs::status(root / "tmp").type(), fs::file_type::directory);

    EXPECT_EQ(SaveOldAsNew(), "");
    EXPECT_EQ(ReadBytes(Path()), "00new");
    Ref<FolderItem> f = fw::New<FolderItem>(Path().string());
    EXPECT_EQ(f->MacType(), "PREF");
    EXPECT_EQ(f->MacCreator(), "Zvro");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(PrefsFiles(), std::vector<String>{kName}) << "no shadow left beside it";
}

// A save that cannot go through leaves the old file as it was and no shadow
// anywhere, and says so in one line.
TEST_F(PrefsMountTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    struct Case {
        const char* title;
        bool readOnlyFolder;  // else the file itself is a mount point
        const char* cause;
    };
    const Case cases[] = {
        {"read-only config folder", true, "Read-only file system"},
        // A file bound in by a container: nothing can be renamed over it.
        {"the file is a mount point", false, "Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Put(kName, "00old");
        const bool mounted = c.readOnlyFolder ? BindMount(Prefs(), Prefs()) && MakeReadOnly(Prefs())
                                              : BindMount(Path(), Path());
        if (!mounted) GTEST_SKIP() << whyNot;

        ApplPreferences prefs(kName, kCreator);
        prefs.Restore();
        prefs.SetData("new");
        testing::internal::CaptureStderr();
        prefs.Save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), NotSavedLine(Path(), c.cause));
        EXPECT_EQ(ReadBytes(Path()), "00old");
        EXPECT_TRUE(Leftovers().empty());
        EXPECT_EQ(PrefsFiles(), std::vector<String>{kName});

        TearDown();
        SetUp();
    }
}

// A settings file kept elsewhere (in a repository, on another disk) and
// linked into the config folder: the save replaces the file the link leads
// to, through a shadow on that file's own mount, and the link stays.
TEST_F(PrefsMountTest, ASaveThroughALinkReplacesTheFileItLeadsTo) {
    struct Case {
        const char* title;
        const char* link;  // to repo/settings; a chain has a second link in the middle
        bool chain;
        bool targetOnItsOwnMount;
        bool codeStore;
    };
    const Case cases[] = {
        {"absolute link", nullptr, false, false, false},
        {"relative link", "../repo/settings", false, false, false},
        {"a link to a link", nullptr, true, false, false},
        {"codes in the hidden store", nullptr, false, false, true},
        {"file on another mount", nullptr, false, true, false},
        {"file on a mount without attributes", nullptr, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const fs::path repo = root / "repo";
        fs::create_directories(repo);
        fs::create_directories(Prefs());
        if (c.targetOnItsOwnMount && !Mount("none", repo, c.codeStore ? "ramfs" : "tmpfs", 0))
            GTEST_SKIP() << whyNot;
        FolderItem::SetForceCodeStore(c.codeStore && !c.targetOnItsOwnMount);
        std::ofstream(repo / "settings", std::ios::binary) << "00old";
        Ref<FolderItem> target = fw::New<FolderItem>((repo / "settings").string());
        target->SetMacType("PREF");
        target->SetMacCreator(kCreator);
        const fs::path linkText = c.link ? fs::path(c.link) : c.chain ? root / "middle" : repo / "settings";
        if (c.chain) fs::create_symlink(repo / "settings", root / "middle");
        fs::create_symlink(linkText, Path());

        EXPECT_EQ(SaveOldAsNew(), "");
        ASSERT_TRUE(fs::is_symlink(Path()));
        EXPECT_EQ(fs::read_symlink(Path()), linkText);
        EXPECT_EQ(ReadBytes(repo / "settings"), "00new");
        EXPECT_EQ(target->MacType(), "PREF");
        EXPECT_EQ(target->MacCreator(), "Zvro");
        ApplPreferences next(kName, kCreator);
        next.Restore();
        EXPECT_EQ(next.GetData(), "new");
        EXPECT_TRUE(Leftovers().empty());
        std::vector<String> repoFiles;
        for (const auto& e : fs::recursive_directory_iterator(repo))
            if (e.path().filename() != ".zorvelo-filecodes") repoFiles.push_back(e.path().filename());
        EXPECT_EQ(repoFiles, std::vector<String>{"settings"}) << "no shadow left beside the file";

        FolderItem::SetForceCodeStore(false);
        TearDown();
        SetUp();
    }
}

// Where the file system has no extended attributes the codes live in the
// hidden store beside the file. A save killed at any step of putting the new
// file in place leaves the old file or the new one, with its codes, and the
// next run reads it and saves over it again.
class PrefsCodeStoreTest : public PrefsMountTest {
protected:
    // A memory file system when there is one, as for the kill tests.
    const char* Base() const override { return fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }
    void TearDown() override {
        fw::SetReplaceStepHookForTesting(nullptr);
        FolderItem::SetForceCodeStore(false);
        PrefsMountTest::TearDown();
    }
    void KillAtEachStep() {
        const char* const steps[] = {"codes stored ahead", "swapped", "codes settled"};
        for (const char* step : steps) {
            SCOPED_TRACE(step);
            Put(kName, "00old");
            ASSERT_EQ(fw::New<FolderItem>(Path().string())->MacCreator(), "Zvro");

            killAt = step;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                fw::SetReplaceStepHookForTesting([](const char* now) {
                    if (std::strcmp(now, killAt) == 0) ::raise(SIGKILL);
                });
                try {
                    ApplPreferences prefs(kName, kCreator);
                    prefs.Restore();
                    prefs.SetData("new");
                    prefs.Save();
                } catch (...) {
                }
                ::_exit(0);
            }
            const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
            ASSERT_TRUE(status) << "the saving child did not end";
            ASSERT_TRUE(WIFSIGNALED(*status)) << "the save never reached this step";

            const String content = ReadBytes(Path());
            EXPECT_TRUE(content == "00old" || content == "00new") << content;
            Ref<FolderItem> f = fw::New<FolderItem>(Path().string());
            EXPECT_EQ(f->MacType(), "PREF");
            EXPECT_EQ(f->MacCreator(), "Zvro");

            ApplPreferences next(kName, kCreator);
            next.Restore();
            EXPECT_EQ("00" + next.GetData(), content);
            next.SetData("next");
            next.Save();
            EXPECT_EQ(ReadBytes(Path()), "00next");
            EXPECT_FALSE(fs::exists(Path(kName + "_1")));
            // The killed save's shadow went with the next save, and so did
            // the folder that held it.
            EXPECT_TRUE(Leftovers().empty());
            EXPECT_EQ(PrefsFiles(), std::vector<String>{kName});
            EXPECT_FALSE(fs::exists(Prefs() / ".zorvelo-tmp"));
        }
    }
    static inline const char* killAt = "";
    void RaceSaves(int rounds);
};

// Games quitting at the same moment on one config folder, each saving the
// shared file and one of its own: no update of the hidden store may lose
// another's entry, and no save may fail because another is saving.
void PrefsCodeStoreTest::RaceSaves(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int writers = 2 + round % 5;
        // Every third round is the first save of the shared file.
        if (round % 3 == 0) {
            fw::New<FolderItem>(Path().string())->Delete();
        } else {
            Put(kName, "00old");
        }
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                // Saves that take turns are what is tested: a waiter that
                // gives up is a loss the bound allows, and on a busy machine
                // six saves in a row may outlast any bound.
                fw::SetLockWaitForTesting(std::numeric_limits<int>::max());
                const int err = ::open((root / ("err" + std::to_string(w))).c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(2);
                try {
                    ApplPreferences shared(kName, kCreator), own("own" + std::to_string(w), kCreator);
                    shared.Restore();
                    own.Restore();
                    shared.SetData("shared" + std::to_string(w));
                    own.SetData("own" + std::to_string(w) + "round" + std::to_string(round));
                    char start;
                    if (::read(go[0], &start, 1) != 0) ::_exit(3);
                    if (w % 2 == 0) shared.Save();
                    own.Save();
                    if (w % 2 != 0) shared.Save();
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);  // every writer starts now
        for (pid_t child : children) {
            const std::optional<int> status = WaitChildWithin(child, kChildWaitMs);
            ASSERT_TRUE(status) << "a saving child did not end";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        }

        std::vector<std::pair<String, String>> expected;  // file, one of its allowed contents
        const String shared = ReadBytes(Path());
        EXPECT_TRUE(shared.size() == 9 && shared.rfind("00shared", 0) == 0) << shared;
        expected.emplace_back(kName, shared);
        for (int w = 0; w < writers; ++w) {
            const String own = "own" + std::to_string(w);
            expected.emplace_back(own, "00" + own + "round" + std::to_string(round));
            EXPECT_EQ(ReadBytes(root / ("err" + std::to_string(w))), "") << "writer " << w;
        }
        for (const auto& [name, content] : expected) {
            Ref<FolderItem> f = fw::New<FolderItem>(Path(name).string());
            EXPECT_EQ(ReadBytes(Path(name)), content);
            EXPECT_EQ(f->MacType(), "PREF") << name;
            EXPECT_EQ(f->MacCreator(), "Zvro") << name;
            EXPECT_FALSE(fs::exists(Path(name + "_1"))) << name;
        }
        if (HasFailure()) return;
    }
}

TEST_F(PrefsCodeStoreTest, ConcurrentSavesKeepEveryEntryOfTheStore) {
    FolderItem::SetForceCodeStore(true);
    RaceSaves(60);
}

TEST_F(PrefsCodeStoreTest, ConcurrentSavesKeepEveryEntryOnAFileSystemWithoutAttributes) {
    fs::create_directories(Prefs());
    if (!Mount("none", Prefs(), "ramfs", 0)) GTEST_SKIP() << whyNot;
    RaceSaves(60);
}

TEST_F(PrefsCodeStoreTest, KilledSaveKeepsTheCodesInTheStore) {
    FolderItem::SetForceCodeStore(true);
    KillAtEachStep();
}

TEST_F(PrefsCodeStoreTest, KilledSaveKeepsTheCodesOnAFileSystemWithoutAttributes) {
    fs::create_directories(Prefs());
    if (!Mount("none", Prefs(), "ramfs", 0)) GTEST_SKIP() << whyNot;
    KillAtEachStep();
}

// Another program holding a lock of the save: a copy of the game stopped
// (Ctrl+Z, a debugger) while it held it, here a child that took the lock and
// stopped itself. Killed and reaped when the object goes.
class StoppedHolder {
public:
    StoppedHolder(const fs::path& path, bool folder) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        holding_ = pid_ > 0 && ReadByteWithin(ready[0], byte, kChildWaitMs);
        ::close(ready[0]);
    }
    ~StoppedHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// A lock held by a program that does not let go is waited for a bounded
// time: then one line, and the save goes through without it; the run ends.
TEST_F(PrefsCodeStoreTest, ALockThatIsNeverGivenBackDoesNotStopTheSave) {
    struct Case {
        const char* title;
        bool storeHeld;  // else the temporary folder
    };
    for (const Case& c : {Case{"the hidden store", true}, Case{"the temporary folder", false}}) {
        SCOPED_TRACE(c.title);
        FolderItem::SetForceCodeStore(true);
        Put(kName, "00old");
        const fs::path held = c.storeHeld ? Prefs() / ".zorvelo-filecodes"
                                          : fs::path(fw::New<FolderItem>(Path().string())->TemporaryFolder()->NativePath());
        ASSERT_TRUE(fs::exists(held));
        StoppedHolder holder(held, !c.storeHeld);
        ASSERT_TRUE(holder.Holding());

        const GuardedRun run = RunGuarded(
            root,
            [] {
                fw::SetLockWaitForTesting(100);
                return SaveData("new");
            },
            false);
        ASSERT_TRUE(run.ended) << "the save waited for good";
        EXPECT_EQ(run.err, "zorvelo: another program holds " + held.string() +
                               " and does not let go; going on without waiting for it\n");
        EXPECT_EQ(ReadBytes(Path()), "00new");
        Ref<FolderItem> f = fw::New<FolderItem>(Path().string());
        EXPECT_EQ(f->MacType(), "PREF");
        EXPECT_EQ(f->MacCreator(), "Zvro");
        EXPECT_TRUE(Leftovers().empty());

        TearDown();
        SetUp();
    }
}

// The store is written beside itself and renamed over itself: the file
// written is always a new one of its own, and what the game did not make is
// never written through, replaced or removed.
TEST_F(PrefsCodeStoreTest, TheStoreIsWrittenOnlyToFilesOfItsOwn) {
    enum Planted { LinkToVictim, LeftoverFile };
    struct Case {
        const char* title;
        const char* name;
        Planted planted;
        bool saved;       // else the save fails, leaving the old file
        bool plantedKept;
        bool firstSave = false;  // no settings file before
    };
    const Case cases[] = {
        {"a link at the temporary's earlier name", ".zorvelo-filecodes.new", LinkToVictim, true, true},
        {"a link at a temporary's name", ".zorvelo-filecodes.new1", LinkToVictim, true, true},
        {"a temporary a killed save left", ".zorvelo-filecodes.new2", LeftoverFile, true, false},
        {"a link at the store's name", ".zorvelo-filecodes", LinkToVictim, false, true},
        {"a link at the store's name, first save", ".zorvelo-filecodes", LinkToVictim, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FolderItem::SetForceCodeStore(true);
        Put(kName, "00old");
        if (c.firstSave) fs::remove(Path());
        const fs::path victim = root / "victim";
        std::ofstream(victim, std::ios::binary) << "not the game's";
        const fs::path planted = Prefs() / c.name;
        fs::remove(planted);
        if (c.planted == LinkToVictim) fs::create_symlink(victim, planted);
        else std::ofstream(planted, std::ios::binary) << "1 2 3 4\n";
        const std::string victimBefore = Fingerprint(victim), plantedBefore = Fingerprint(planted);

        testing::internal::CaptureStderr();
        {
            ApplPreferences prefs(kName, kCreator);
            prefs.Restore();
            EXPECT_EQ(prefs.GetData(), c.firstSave ? "" : "old");
            prefs.SetData("new");
            prefs.Save();
        }
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(Fingerprint(victim), victimBefore);
        EXPECT_EQ(c.plantedKept ? Fingerprint(planted) : "missing", c.plantedKept ? plantedBefore : "missing");
        if (c.saved) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(ReadBytes(Path()), "00new");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Prefs() / ".zorvelo-filecodes")));
            Ref<FolderItem> f = fw::New<FolderItem>(Path().string());
            EXPECT_EQ(f->MacType(), "PREF");
            EXPECT_EQ(f->MacCreator(), "Zvro");
        } else {
            EXPECT_EQ(said, NotSavedLine(Path(), "the file-code store " + planted.string() +
                                                     " is a symbolic link"));
            EXPECT_EQ(c.firstSave ? Fingerprint(Path()) : ReadBytes(Path()), c.firstSave ? "missing" : "00old");
        }
        std::vector<String> files = PrefsFiles();
        files.erase(std::remove(files.begin(), files.end(), String(c.name)), files.end());
        EXPECT_EQ(files, c.firstSave && !c.saved ? std::vector<String>{} : std::vector<String>{kName})
            << "no temporary left";
        EXPECT_TRUE(Leftovers().empty());

        TearDown();
        SetUp();
    }
}

// A copy of the game stopped (Ctrl+Z, a debugger) in a write of the store,
// after it read the store, while it held the store's lock.
struct StoppedInStoreWrite {
    static inline bool swapped = false;
    static void Hook(const char* step) {
        // The first write after the swap is the base's folder's store.
        if (std::strcmp(step, "swapped") == 0) swapped = true;
        if (swapped && std::strcmp(step, "code store ready") == 0) {
            swapped = false;
            ::raise(SIGSTOP);
        }
    }
};

// Two settings files share a store: the second is reached through a link
// from another config folder. Its copy gives up waiting for the stopped one
// and saves; the stopped one goes on: both files keep their codes.
TEST_F(PrefsCodeStoreTest, ACopyStoppedInItsStoreWriteKeepsTheEntriesOfOneThatWentOn) {
    FolderItem::SetForceCodeStore(true);
    Put(kName, "00old");
    Put("other", "00old");
    const fs::path otherConfig = root / "other-config", otherTmp = root / "other-tmp";
    fs::create_directories(otherConfig);
    fs::create_directories(otherTmp);
    fs::create_symlink(Path("other"), otherConfig / kName);

    const pid_t stopped = ::fork();
    ASSERT_GE(stopped, 0);
    if (stopped == 0) {
        const int err = ::open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(2);
        fw::SetReplaceStepHookForTesting(&StoppedInStoreWrite::Hook);
        try {
            SaveData("stopped");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    std::optional<int> status = WaitChildWithin(stopped, kChildWaitMs, WUNTRACED);
    ASSERT_TRUE(status && WIFSTOPPED(*status)) << "the save never stopped in its store write";

    const GuardedRun other = RunGuarded(
        root,
        [&] {
            ::setenv("XDG_CONFIG_HOME", otherConfig.c_str(), 1);
            ::setenv("TMPDIR", otherTmp.c_str(), 1);
            fw::SetLockWaitForTesting(100);
            return SaveData("went on");
        },
        false);
    ::kill(stopped, SIGCONT);
    status = WaitChildWithin(stopped, kChildWaitMs);
    if (!status) ::kill(stopped, SIGKILL);
    ASSERT_TRUE(status) << "the stopped save did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(ReadBytes(root / "err"), "");
    ASSERT_TRUE(other.ended);
    EXPECT_EQ(other.err, "zorvelo: another program holds " + (Prefs() / ".zorvelo-filecodes").string() +
                             " and does not let go; going on without waiting for it\n");

    for (const auto& [name, content] : {std::pair<String, String>{kName, "00stopped"}, {"other", "00went on"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadBytes(Path(name)), content);
        Ref<FolderItem> f = fw::New<FolderItem>(Path(name).string());
        EXPECT_EQ(f->MacType(), "PREF");
        EXPECT_EQ(f->MacCreator(), "Zvro");
    }
}

// What stands at the store's name stops every save that needs the store;
// the save's line says which file is in the way and what it is, so the user
// knows what to move. It stays as it is.
TEST_F(PrefsCodeStoreTest, ASaveThatCannotUseTheStoreNamesWhatStandsThere) {
    struct Case {
        const char* what;
        fs::file_type type;
    };
    const Case cases[] = {
        {"a symbolic link", fs::file_type::symlink},
        {"a FIFO", fs::file_type::fifo},
        {"a folder", fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FolderItem::SetForceCodeStore(true);
        Put(kName, "00old");
        const fs::path store = Prefs() / ".zorvelo-filecodes";
        fs::remove(store);
        if (c.type == fs::file_type::symlink) fs::create_symlink(root / "elsewhere", store);
        if (c.type == fs::file_type::fifo) {
            ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
        }
        if (c.type == fs::file_type::directory) fs::create_directory(store);

        const GuardedRun run = RunGuarded(
            root,
            [] {
                return SaveData("new");
            },
            false);
        ASSERT_TRUE(run.ended) << "the save blocked";
        EXPECT_EQ(run.err, NotSavedLine(Path(), "the file-code store " + store.string() + " is " + c.what));
        EXPECT_EQ(ReadBytes(Path()), "00old");
        EXPECT_EQ(fs::symlink_status(store).type(), c.type);
        EXPECT_TRUE(Leftovers().empty());

        TearDown();
        SetUp();
    }
}

// --- the data string --------------------------------------------------------

class PrefsDataTest : public ::testing::Test {
protected:
    OpenPreferences prefs;
    const String eighteen = "ABCDEFGHIJKLMNOPQR";
};

TEST_F(PrefsDataTest, SetPartDataNeverGrowsTheData) {
    struct Case {
        String part;
        Int32 position;
        String result;
    };
    const Case cases[] = {
        {"x", 18, "ABCDEFGHIJKLMNOPQx"},
        {"xy", 18, "ABCDEFGHIJKLMNOPQR"},
        {"x", 19, "ABCDEFGHIJKLMNOPQR"},
        {"xy", 17, "ABCDEFGHIJKLMNOPxy"},
        {"xyz", 1, "xyzDEFGHIJKLMNOPQR"},
        {"000001002003", 2, "A000001002003NOPQR"},
        {"", 5, "ABCDEFGHIJKLMNOPQR"},
        // Positions whose end would not fit an Int32 are past the end too.
        {"x", INT32_MAX, "ABCDEFGHIJKLMNOPQR"},
        {"xy", INT32_MAX, "ABCDEFGHIJKLMNOPQR"},
        {"xyz", INT32_MAX - 1, "ABCDEFGHIJKLMNOPQR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part + " at " + std::to_string(c.position));
        prefs.SetData(eighteen);
        prefs.SetPartData(c.part, c.position);
        EXPECT_EQ(prefs.GetData(), c.result);
    }
}

TEST_F(PrefsDataTest, GetPartDataCutsAtTheEnd) {
    struct Case {
        Int32 position;
        Int32 length;
        String part;
    };
    const Case cases[] = {{1, 1, "A"}, {2, 3, "BCD"}, {17, 3, "QR"}, {18, 1, "R"}, {19, 1, ""}, {40, 4, ""}};
    prefs.SetData(eighteen);
    for (const Case& c : cases) {
        EXPECT_EQ(prefs.GetPartData(c.position, c.length), c.part) << c.position << "," << c.length;
    }
}

TEST_F(PrefsDataTest, PartIntegersAreFixedWidthDecimals) {
    struct Write {
        Int32 value;
        Int32 position;
        Int32 length;
        String result;
    };
    const String defaults = "112312412512600000";
    const Write writes[] = {
        {12345, 14, 4, "112312412512623450"},  // keeps the last four digits
        {150, 14, 4, "112312412512601500"},
        {1, 18, 1, "112312412512600001"},
        {2, 18, 1, "112312412512600002"},
        {7, 2, 3, "100712412512600000"},
        {123, 2, 12, "100000001232600000"},  // ten digits at most
        {5, 18, 2, "112312412512600000"},  // would not fit: nothing changes
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(std::to_string(w.value) + " at " + std::to_string(w.position));
        prefs.SetData(defaults);
        prefs.SetPartInteger(w.value, w.position, w.length);
        EXPECT_EQ(prefs.GetData(), w.result);
    }

    struct Read {
        String data;
        Int32 position;
        Int32 length;
        Int32 value;
    };
    const Read reads[] = {
        {"112312412512600000", 2, 3, 123}, {"112312412512699990", 14, 4, 9999},
        {"1ABC", 2, 3, 0},                 {"112X", 2, 3, 12},
        {"1007", 2, 3, 7},                 {"12", 2, 3, 2},
        {"1", 2, 3, 0},
    };
    for (const Read& r : reads) {
        prefs.SetData(r.data);
        EXPECT_EQ(prefs.GetPartInteger(r.position, r.length), r.value) << r.data;
    }
}

TEST_F(PrefsDataTest, PartBooleansAreOneByteFlags) {
    struct Case {
        String data;
        Int32 position;
        bool value;
    };
    const Case cases[] = {{"0", 1, false}, {"1", 1, true}, {"x", 1, true}, {"10", 2, false}, {"1", 2, true}};
    for (const Case& c : cases) {
        prefs.SetData(c.data);
        EXPECT_EQ(prefs.GetPartBoolean(c.position), c.value) << c.data << " at " << c.position;
    }
    prefs.SetData("xxx");
    prefs.SetPartBoolean(false, 2);
    EXPECT_EQ(prefs.GetData(), "x0x");
    prefs.SetPartBoolean(true, 3);
    EXPECT_EQ(prefs.GetData(), "x01");
    prefs.SetPartBoolean(true, 4);
    EXPECT_EQ(prefs.GetData(), "x01");
}

TEST_F(PrefsDataTest, ColoursAreSixHexDigits) {
    const Int32 colours[] = {0x000000, 0xFFFFFF, 0x0A05FF, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF};
    for (Int32 colour : colours) {
        prefs.SetData("X" + String(6, ' ') + "Y");
        prefs.SetPartColor(colour, 2);
        EXPECT_EQ(prefs.GetPartColor(2), colour) << std::hex << colour;
        EXPECT_EQ(prefs.GetData().front(), 'X');
        EXPECT_EQ(prefs.GetData().back(), 'Y');
    }
    prefs.SetData("X      Y");
    prefs.SetPartColor(0x0A05FF, 2);
    EXPECT_EQ(prefs.GetPartData(2, 6), "0A05FF");
    // A part of fewer than six bytes reads as black.
    prefs.SetData("0A05F");
    EXPECT_EQ(prefs.GetPartColor(1), 0);
    prefs.SetData("X0A05FF");
    EXPECT_EQ(prefs.GetPartColor(3), 0);
}

TEST_F(PrefsDataTest, TailDataReplacesFromAPositionOn) {
    struct Case {
        String tail;
        Int32 position;
        String result;
    };
    const Case cases[] = {
        {"xy", 4, "abcxy"},  // one past the end appends
        {"xy", 5, "abc"},    // two past changes nothing
        {"xy", 1, "xy"},     // replaces the whole string
        {"", 2, "a"},        // shrinks
        {"xyz", 3, "abxyz"},
    };
    for (const Case& c : cases) {
        prefs.SetData("abc");
        prefs.SetTailData(c.tail, c.position);
        EXPECT_EQ(prefs.GetData(), c.result) << c.tail << " at " << c.position;
    }
    prefs.SetData("abcdef");
    EXPECT_EQ(prefs.GetTailData(3), "cdef");
    EXPECT_EQ(prefs.GetTailData(7), "");
}

TEST_F(PrefsDataTest, DefaultDataFillsOnlyTheMissingTail) {
    const String defaults = "112312412512600000";
    struct Case {
        String data;
        String defaults;
        bool appended;
        String result;
    };
    const Case cases[] = {
        {"", "1", true, "1"},
        {"0", "1", false, "0"},
        {"1", defaults, true, defaults},
        {"C", defaults, true, "C12312412512600000"},
        {"C123", defaults, true, "C12312412512600000"},
        {"C999", defaults, true, "C99912412512600000"},
        {"ABCDEFGHIJKLMNOPQR", defaults, false, "ABCDEFGHIJKLMNOPQR"},
        {"ABCDEFGHIJKLMNOPQRSTU", defaults, false, "ABCDEFGHIJKLMNOPQRSTU"},
    };
    for (const Case& c : cases) {
        prefs.SetData(c.data);
        EXPECT_EQ(prefs.DefaultData(c.defaults), c.appended) << c.data;
        EXPECT_EQ(prefs.GetData(), c.result) << c.data;
    }
}

}  // namespace
