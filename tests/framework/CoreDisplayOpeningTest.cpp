#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "DisplayOpening.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

using fw::detail::DisplayOpening;

constexpr const char* kBrokeLine = "^zorvelo: cannot open the display \":42\": the connection broke\n$";

Q_LOGGING_CATEGORY(lcPlatform, "qt.qpa.xcb")

// A fault of the processor, as Qt's own when it follows a null reply.
void Fault() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    [[maybe_unused]] volatile char c = *static_cast<volatile char*>(page);
}

// The connection Qt opened to the display, closed by the server that died.
void ServerGoes() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) ::close(ends[1]);
}

// In a child process: the display is ":42" and `what` happens while Qt
// opens it.
void WhileOpening(const std::function<void()>& what) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DISPLAY", ":42", 1);
    DisplayOpening opening;
    what();
    std::_Exit(0);
}

// However Qt or Xlib would end the process when the display's server goes
// while Qt opens the display, the program prints one line and ends with
// status 1.
TEST(DisplayOpening, TheServerGoingWhileQtOpensTheDisplayGivesOneLineAndStatusOne) {
    struct Case {
        const char* what;
        std::function<void()> happens;
    };
    const Case cases[] = {
        {"Qt's warning", [] { qWarning("The X11 connection broke: I/O error (code 1)"); }},
        {"Xlib's I/O error",
         [] {
             const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
             current(nullptr);
         }},
        {"a fault inside Qt", [] {
             ServerGoes();
             Fault();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(WhileOpening(c.happens), ::testing::ExitedWithCode(1), kBrokeLine);
    }
}

// When Qt gives up on the display, what it said about why comes first, once,
// and the program's own line last.
TEST(DisplayOpening, QtsReasonComesBeforeTheProgramsLine) {
    EXPECT_EXIT(WhileOpening([] {
                    qCWarning(lcPlatform, "could not connect to display :42");
                    qFatal("no Qt platform plugin could be initialized");
                }),
                ::testing::ExitedWithCode(1),
                "^qt.qpa.xcb: could not connect to display :42\n"
                "no Qt platform plugin could be initialized\n"
                "zorvelo: cannot open the display \":42\"\n$");
}

// Qt's messages from other threads while the display opens are each passed
// on once it is open.
TEST(DisplayOpening, MessagesFromManyThreadsAreAllPassedOn) {
    static std::atomic<int> passedOn;
    passedOn = 0;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++passedOn; });
    constexpr int kThreads = 4, kEach = 2000;
    {
        DisplayOpening opening;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < kEach; ++i) qInfo("a message of Qt's");
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(passedOn, 0) << "held while the display opens";
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(passedOn, kThreads * kEach);
}

// A fault while no connection has been closed is a crash of its own, and
// stays one.
TEST(DisplayOpening, AnyOtherFaultStillCrashes) {
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EXIT(WhileOpening(Fault), ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV");
#else
    EXPECT_EXIT(WhileOpening(Fault), ::testing::KilledBySignal(SIGSEGV), "^$");
#endif
}

// Once the display is open, Xlib's handler is what it was (Qt puts in its
// own there), so a later loss goes through Qt.
TEST(DisplayOpening, XlibsHandlerIsPutBack) {
    const XIOErrorHandler before = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(before);
    { DisplayOpening opening; }
    const XIOErrorHandler after = XSetIOErrorHandler(before);
    EXPECT_EQ(after, before);
}

}  // namespace
