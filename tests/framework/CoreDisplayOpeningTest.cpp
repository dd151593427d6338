#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DisplayOpening.h"
#include "TempFolder.h"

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
        {"Xlib's I/O error", [] {
             const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
             current(nullptr);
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

// A stand-in for the display's server, made in the child before Qt opens
// the display: it listens where the server of a display would.
enum class Server { XLocal, XTcp, Wayland };

struct Listening {
    int fd = -1;
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string display;  // for DISPLAY, or for WAYLAND_DISPLAY in XDG_RUNTIME_DIR
};

// Tries display numbers until one is free here. The Wayland socket goes in
// `runtimeDir`.
Listening Listen(Server server, const std::string& runtimeDir) {
    for (int n = 4200; n < 4300; ++n) {
        Listening l;
        if (server == Server::XTcp) {
            auto* in = reinterpret_cast<sockaddr_in*>(&l.address);
            in->sin_family = AF_INET;
            in->sin_port = htons(std::uint16_t(6000 + n));
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            l.length = sizeof(sockaddr_in);
            l.display = "localhost:" + std::to_string(n);
        } else {
            std::string name;
            if (server == Server::XLocal) {
                // The abstract name, where Xvfb listens on Linux besides the file.
                name = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(n);
                l.display = ":" + std::to_string(n);
            } else {
                l.display = "wayland-" + std::to_string(n);
                name = runtimeDir + "/" + l.display;
            }
            auto* un = reinterpret_cast<sockaddr_un*>(&l.address);
            un->sun_family = AF_UNIX;
            std::memcpy(un->sun_path, name.data(), name.size());
            l.length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
        }
        l.fd = ::socket(l.address.ss_family, SOCK_STREAM, 0);
        if (::bind(l.fd, reinterpret_cast<sockaddr*>(&l.address), l.length) == 0 && ::listen(l.fd, 1) == 0) return l;
        ::close(l.fd);
    }
    std::abort();
}

// The environment names `server` as the display.
void UseDisplay(Server server, const Listening& l, const std::string& runtimeDir) {
    ::setenv("QT_QPA_PLATFORM", server == Server::Wayland ? "wayland" : "xcb", 1);
    if (server == Server::Wayland) {
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", l.display.c_str(), 1);
        ::unsetenv("DISPLAY");
    } else {
        ::setenv("DISPLAY", l.display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
}

// A connection to the server, then the server goes.
void ConnectAndServerGoes(Listening& server) {
    const int connection = ::socket(server.address.ss_family, SOCK_STREAM, 0);
    if (::connect(connection, reinterpret_cast<sockaddr*>(&server.address), server.length) != 0) std::abort();
    ::close(::accept(server.fd, nullptr, nullptr));
    ::close(server.fd);
}

// In a child process: `server` listens as the display's server, and while
// Qt opens the display `before` happens (what Qt does), then a fault.
void FaultWhileOpening(Server server, const std::string& runtimeDir, const std::function<void(Listening&)>& before) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    Listening display = Listen(server, runtimeDir);
    UseDisplay(server, display, runtimeDir);
    DisplayOpening opening;
    before(display);
    Fault();
    std::_Exit(0);
}

// Qt 6.4 follows a null reply when the display's server goes between its
// first requests and their replies: that fault is the lost display.
TEST(DisplayOpening, AFaultAfterTheDisplaysServerWentGivesOneLineAndStatusOne) {
    const TempFolder runtimeDir("zorvelo-runtime");
    struct Case {
        const char* what;
        Server server;
    };
    const Case cases[] = {
        {"the X server, on its local socket", Server::XLocal},
        {"the X server, over TCP", Server::XTcp},
        {"the Wayland compositor", Server::Wayland},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(FaultWhileOpening(c.server, runtimeDir.Path().string(), ConnectAndServerGoes),
                    ::testing::ExitedWithCode(1), "^zorvelo: cannot open the display .*: the connection broke\n$");
    }
}

// Any other fault is a crash of its own, and stays one: a socket that is
// not connected, or not to the display's server, also polls as hung up.
TEST(DisplayOpening, AnyOtherFaultStillCrashes) {
    const TempFolder runtimeDir("zorvelo-runtime");
    struct Case {
        const char* what;
        std::function<void(Listening&)> before;
    };
    const Case cases[] = {
        {"no socket", [](Listening&) {}},
        {"a socket never connected", [](Listening&) { ::socket(AF_UNIX, SOCK_STREAM, 0); }},
        {"a socket whose connect failed",
         [](Listening&) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un nowhere{};
             nowhere.sun_family = AF_UNIX;
             std::strcpy(nowhere.sun_path, "/nonexistent/zorvelo-test");
             if (::connect(fd, reinterpret_cast<sockaddr*>(&nowhere), sizeof nowhere) == 0) std::abort();
         }},
        {"another program's connection, closed",
         [](Listening&) {
             int ends[2];
             if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) ::close(ends[1]);
         }},
        {"another display's server, gone",
         [](Listening&) {
             Listening other = Listen(Server::XLocal, "");
             ConnectAndServerGoes(other);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EXIT(FaultWhileOpening(Server::XLocal, runtimeDir.Path().string(), c.before),
                    ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV");
#else
        EXPECT_EXIT(FaultWhileOpening(Server::XLocal, runtimeDir.Path().string(), c.before),
                    ::testing::KilledBySignal(SIGSEGV), "^$");
#endif
    }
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
