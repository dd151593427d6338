#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>

#include <cstdlib>
#include <functional>

#include "DisplayOpening.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

using fw::detail::DisplayOpening;

constexpr const char* kBrokeLine = "^zorvelo: cannot open the display \":42\": the connection broke\n$";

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
