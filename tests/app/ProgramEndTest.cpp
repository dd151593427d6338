#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChildTimeoutMs = 60000;

// The program, and a copy of its start-up that fails on purpose, run as
// child processes, headless, with their own empty Preferences folder and
// their own temporary folder for the shadow files, both in the test's own.
class ProgramEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        testFolder.emplace("zorvelo-end");
        configDir = testFolder->Path() / "config";
        tmpDir = testFolder->Path() / "tmp";
        fs::create_directory(configDir);
        fs::create_directory(tmpDir);
    }
    void TearDown() override { testFolder.reset(); }

    static std::string BinFile(const char* name) {
        return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
    }

    ChildRun Run(const std::string& program, const std::vector<std::string>& args, std::vector<EnvChange> env = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.begin(), {{"XDG_CONFIG_HOME", configDir.string()},
                                 {"TMPDIR", tmpDir.string()},
                                 {"QT_QPA_PLATFORM", "offscreen"},
                                 {"SDL_AUDIODRIVER", "dummy"}});
        return RunChild(argv, env, kChildTimeoutMs);
    }

    std::optional<std::string> Settings() const {
        std::ifstream in(configDir / "Zorveloの設定", std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::optional<TempFolder> testFolder;
    fs::path configDir, tmpDir;
};

// Reports of AddressSanitizer, LeakSanitizer and UBSan, in sanitizer builds.
bool HasSanitizerReport(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

// An exception that leaves a handler ends the run: it is reported, the
// settings are saved, the windows go while Qt still lives, and the process
// ends with status 1 instead of crashing on its way out.
TEST_F(ProgramEndTest, AnUnhandledExceptionEndsTheRunWithStatusOne) {
    struct Case {
        const char* fault;
        const char* report;
    };
    const Case cases[] = {
        {"open", "Unhandled exception: fault while opening"},
        {"handler", "Unhandled exception: fault in a handler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const ChildRun run = Run(BinFile("zorvelo_end_probe"), {c.fault});
        ASSERT_TRUE(run.finished) << "still running after " << kChildTimeoutMs << " ms";
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
        EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
        EXPECT_EQ(Settings(), std::optional<std::string>("00112312412512600001"));
        fs::remove(configDir / "Zorveloの設定");
    }
}

// Qt ends the process when the display goes, from inside its event loop or
// while a window is being made; the run's settings (here a volume changed
// from the menu) are saved first, and one line of the program's own says
// what happened.
TEST_F(ProgramEndTest, ALostDisplaySavesTheSettingsAndEndsWithStatusOne) {
    const std::string line = "zorvelo: the connection to the display of the \"offscreen\" platform broke\n";
    for (const char* fault : {"display", "display-opening"}) {
        SCOPED_TRACE(fault);
        const ChildRun run = Run(BinFile("zorvelo_end_probe"), {fault});
        ASSERT_TRUE(run.finished) << "still running after " << kChildTimeoutMs << " ms";
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("The X11 connection broke"), std::string::npos) << run.err;
        EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
        EXPECT_EQ(Settings(), std::optional<std::string>("00D12312412512600001"));
        fs::remove(configDir / "Zorveloの設定");
    }
}

// Without a display the program says so in one line, its last, and ends
// with status 1; Qt's own lines that say why come before it.
TEST_F(ProgramEndTest, WithoutADisplayTheProgramSaysSoInItsLastLine) {
    // A display number with no server behind it.
    int unused = 87;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string unreachable = ":" + std::to_string(unused);
    struct Case {
        const char* what;
        std::optional<std::string> platform;
        std::optional<std::string> display;
        std::string line;
        std::string qtsReason;
    };
    const Case cases[] = {
        {"no DISPLAY", std::nullopt, std::nullopt, "zorvelo: cannot open the display (DISPLAY is not set)\n",
         "qt.qpa.xcb: could not connect to display"},
        {"a display without a server", std::nullopt, unreachable,
         "zorvelo: cannot open the display \"" + unreachable + "\"\n",
         "qt.qpa.xcb: could not connect to display " + unreachable},
        {"a platform that cannot load", "nosuchplatform", ":0",
         "zorvelo: cannot open the display of the \"nosuchplatform\" platform\n",
         "Could not find the Qt platform plugin \"nosuchplatform\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = Run(BinFile("zorvelo"), {},
                                 {{"QT_QPA_PLATFORM", c.platform}, {"DISPLAY", c.display},
                                  {"WAYLAND_DISPLAY", std::nullopt}});
        ASSERT_TRUE(run.finished) << "still running after " << kChildTimeoutMs << " ms";
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.err.ends_with(c.line)) << run.err;
        EXPECT_EQ(run.err.find("zorvelo:"), run.err.size() - c.line.size()) << "the program's line comes once\n"
                                                                             << run.err;
        const std::size_t reason = run.err.find(c.qtsReason);
        EXPECT_LT(reason, run.err.size() - c.line.size()) << run.err;
        EXPECT_EQ(run.err.find(c.qtsReason, reason + 1), std::string::npos) << "Qt's reason comes once\n" << run.err;
        EXPECT_FALSE(Settings()) << "nothing was written";
    }
}

}  // namespace
