#include "DisplayOpening.h"

#include <QString>
#include <QtGlobal>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>

namespace fw::detail {

std::string DisplayOpening::DisplayName() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && platform[0] && std::string(platform).rfind("xcb", 0) != 0)
        return std::string("of the \"") + platform + "\" platform";
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) return "(DISPLAY is not set)";
    return std::string("\"") + display + "\"";
}

namespace {

// Made before Qt starts: the fault handler must not allocate.
std::string g_cannotOpenLine;
std::string g_brokeLine;

[[noreturn]] void EndWithLine(const std::string& line) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // Qt is half made: end without running its exit handlers.
    ::_exit(1);
}

// Qt may write from any of its threads while the display opens.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::mutex g_heldLock;
bool g_holding = false;
std::vector<HeldMessage> g_heldMessages;
QtMessageHandler g_previousMessageHandler = nullptr;

// With g_heldLock taken.
void PassOnHeld() {
    for (const HeldMessage& m : std::exchange(g_heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.empty() ? nullptr : m.category.c_str());
        g_previousMessageHandler(m.type, context, m.text);
    }
}

// What Qt said so far tells why it gave up: it goes first, the program's
// line last.
[[noreturn]] void EndWithQtsReason(const std::string& line) {
    PassOnHeld();
    EndWithLine(line);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock lock(g_heldLock);
    if (!g_holding) {
        lock.unlock();
        g_previousMessageHandler(type, context, text);
        return;
    }
    if (type == QtWarningMsg && DisplayOpening::IsLossMessage(text.toStdString())) EndWithQtsReason(g_brokeLine);
    if (type == QtFatalMsg) {
        PassOnHeld();
        // The default handler only prints; it is Qt that aborts after it.
        g_previousMessageHandler(type, context, text);
        EndWithLine(g_cannotOpenLine);
    }
    g_heldMessages.push_back({type, context.category ? context.category : "", text});
}

// Xlib's own handler prints two or three lines of its own and calls exit()
// in the middle of Qt's start-up. Qt puts in its own handler once the
// display is open.
XIOErrorHandler g_previousIoErrorHandler = nullptr;

int OnXlibIoError(Display*) {
    std::lock_guard lock(g_heldLock);
    EndWithQtsReason(g_brokeLine);
}

// Qt 6.4 reads the replies to its first requests (the atoms) without a
// check: when the server goes just then, it follows a null pointer. A fault
// counts as the display's when a socket opened since Qt started is connected
// to the display's server (the peer is the socket the server listens on)
// and that server has hung up. A socket never connected, or whose connect
// failed, polls as hung up too: any other fault goes on as it would have.
constexpr int kWatchedFds = 1024;
std::bitset<kWatchedFds> g_openBeforeQt;
struct sigaction g_previousSegv {};
struct sigaction g_previousBus {};

// Where the display's server listens, worked out before Qt starts: the
// fault handler only compares. X: the local socket /tmp/.X11-unix/X<n> (a
// file or an abstract name) or TCP port 6000+n; Wayland: the compositor's
// socket.
std::string g_xSocketName;
std::string g_waylandSocketName;
int g_xTcpPort = -1;

void NoteTheDisplaysServer() {
    g_xSocketName.clear();
    g_waylandSocketName.clear();
    g_xTcpPort = -1;
    // [protocol/][host]:number[.screen]
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string d = display;
        const std::size_t colon = d.rfind(':');
        if (colon != std::string::npos) {
            const std::string number = d.substr(colon + 1, d.find('.', colon) - colon - 1);
            if (!number.empty() && number.size() < 6 &&
                number.find_first_not_of("0123456789") == std::string::npos) {
                g_xSocketName = "/tmp/.X11-unix/X" + number;
                g_xTcpPort = 6000 + std::stoi(number);
            }
        }
    }
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && wayland[0]) {
        if (wayland[0] == '/') {
            g_waylandSocketName = wayland;
        } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            g_waylandSocketName = std::string(runtime) + "/" + wayland;
        }
    }
}

bool IsSocket(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool NamedAs(const std::string& expected, const char* name, std::size_t length) {
    return !expected.empty() && length == expected.size() && std::memcmp(name, expected.data(), length) == 0;
}

bool PeerIsTheDisplaysServer(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Fails for a socket that was never connected or whose connect failed.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    switch (peer.ss_family) {
        case AF_UNIX: {
            const auto& un = reinterpret_cast<const sockaddr_un&>(peer);
            if (length <= offsetof(sockaddr_un, sun_path)) return false;
            const char* name = un.sun_path;
            std::size_t nameLength = std::min<std::size_t>(length - offsetof(sockaddr_un, sun_path), sizeof un.sun_path);
            if (name[0] == '\0') {  // an abstract name
                ++name;
                --nameLength;
            } else {
                nameLength = ::strnlen(name, nameLength);
            }
            return NamedAs(g_xSocketName, name, nameLength) || NamedAs(g_waylandSocketName, name, nameLength);
        }
        case AF_INET:
            return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == g_xTcpPort;
        case AF_INET6:
            return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port) == g_xTcpPort;
        default:
            return false;
    }
}

bool TheDisplaysServerHungUp() {
    for (int fd = 0; fd < kWatchedFds; ++fd) {
        if (g_openBeforeQt[std::size_t(fd)] || !IsSocket(fd) || !PeerIsTheDisplaysServer(fd)) continue;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR))) return true;
    }
    return false;
}

void OnFault(int sig, siginfo_t* info, void*) {
    if (TheDisplaysServerHungUp()) EndWithLine(g_brokeLine);
    ::sigaction(sig, sig == SIGSEGV ? &g_previousSegv : &g_previousBus, nullptr);
    // A fault of the processor happens again on return; a sent one is sent again.
    if (info->si_code <= 0) ::raise(sig);
}

}  // namespace

DisplayOpening::DisplayOpening() {
    const std::string display = DisplayName();
    g_cannotOpenLine = "zorvelo: cannot open the display " + display + "\n";
    g_brokeLine = "zorvelo: cannot open the display " + display + ": the connection broke\n";
    NoteTheDisplaysServer();
    for (int fd = 0; fd < kWatchedFds; ++fd) g_openBeforeQt[std::size_t(fd)] = IsSocket(fd);
    {
        std::lock_guard lock(g_heldLock);
        g_holding = true;
        g_previousMessageHandler = qInstallMessageHandler(HoldMessage);
    }
    g_previousIoErrorHandler = XSetIOErrorHandler(OnXlibIoError);
    struct sigaction fault {};
    fault.sa_sigaction = OnFault;
    fault.sa_flags = SA_SIGINFO;
    sigemptyset(&fault.sa_mask);
    ::sigaction(SIGSEGV, &fault, &g_previousSegv);
    ::sigaction(SIGBUS, &fault, &g_previousBus);
}

DisplayOpening::~DisplayOpening() {
    ::sigaction(SIGSEGV, &g_previousSegv, nullptr);
    ::sigaction(SIGBUS, &g_previousBus, nullptr);
    // Keep Qt's handler if it put in its own.
    const XIOErrorHandler current = XSetIOErrorHandler(g_previousIoErrorHandler);
    if (current != OnXlibIoError) XSetIOErrorHandler(current);
    // A thread already in HoldMessage passes its message straight on.
    std::lock_guard lock(g_heldLock);
    qInstallMessageHandler(g_previousMessageHandler);
    g_holding = false;
    PassOnHeld();
}

bool DisplayOpening::IsLossMessage(const std::string& warning) {
    return warning.starts_with("The X11 connection broke") || warning.starts_with("The Wayland connection broke");
}

}  // namespace fw::detail
