#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EventLoop.h"

namespace {

constexpr const char* kChildVariable = "ZORVELO_COMMAND_LINE_CHILD";

// Runs in a child process that was given Qt's own options: the event loop
// has been set up from that command line by the test main.
TEST(CommandLine, ChildSeesNoneOfQtsOptions) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run as a child by QtOptionsOnTheCommandLineChangeNothing";
    ASSERT_TRUE(fw::EventLoop::IsInitialized());
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QCoreApplication::arguments().size(), 1);
}

// The program takes no options, so Qt must not take its own either
// (-reverse would mirror the menus, -platform would pick another display).
TEST(CommandLine, QtOptionsOnTheCommandLineChangeNothing) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* optionSets[] = {
        "-reverse",
        "-platform nosuchplatform",
        "-style nosuchstyle -reverse",
        "--reverse -qwindowgeometry 10x10",
    };
    for (const char* options : optionSets) {
        SCOPED_TRACE(options);
        const std::string command = std::string(kChildVariable) + "=1 QT_QPA_PLATFORM=offscreen '" + self +
                                    "' --gtest_filter=CommandLine.ChildSeesNoneOfQtsOptions " + options +
                                    " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "the child did not end normally";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
