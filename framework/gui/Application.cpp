#include "Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "EventLoop.h"
#include "GuiPrivate.h"
#include "UnhandledException.h"
#include "Window.h"

namespace fw {

namespace {
Ref<Application> g_current;

// A termination request (kill, Ctrl+C in a terminal, a hang-up) quits like
// the Quit item, so the settings are saved. The handler only writes a byte to
// a pipe; the event loop does the rest. It re-arms the default action, so a
// second signal ends a program that is stuck.
int g_signalPipe[2] = {-1, -1};
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnTerminationSignal(int sig) {
    std::signal(sig, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void WatchTerminationSignals() {
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char buf[16];
            while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
            }
            if (Ref<Application> app = Application::Current()) app->Quit();
        });
    }
    for (int sig : kTerminationSignals) std::signal(sig, OnTerminationSignal);
}
}  // namespace

Application::Application() = default;
Application::~Application() = default;

Ref<Application> Application::Current() { return g_current; }
void Application::SetCurrent(const Ref<Application>& app) { g_current = app; }

void Application::SetMenuBar(const Ref<fw::MenuBar>& bar) { menuBar_ = bar; }

void Application::Start() {
    if (opened_) return;
    EnsureGuiApp();
    running_ = true;
    Guard([this] { Event_Open(); });
    opened_ = true;
    Window::OpenPendingWindows();
}

int Application::Run() {
    Start();
    WatchTerminationSignals();
    int status = 0;
    if (!quitting_) status = EventLoop::Run();
    else status = EventLoop::ExitCode();
    RaiseCloseOnce();
    running_ = false;
    Window::ReleaseClosedWindows();
    return status;
}

void Application::Quit() {
    if (quitting_) return;
    quitting_ = true;
    // Every open window is asked first; one that refuses keeps the
    // application running.
    std::vector<Ref<Window>> windows;
    for (Int32 i = 0; i < Window::WindowCount(); ++i) windows.push_back(Window::WindowAt(i));
    for (auto& w : windows) {
        bool cancel = false;
        if (w->IsOpen()) Guard([&] { cancel = w->Event_CancelClose(true); });
        if (cancel) {
            quitting_ = false;
            return;
        }
    }
    for (auto& w : windows) w->CloseForQuit();
    RaiseCloseOnce();
    EventLoop::Quit(EventLoop::QuitRequested() ? EventLoop::ExitCode() : 0);
}

void Application::LastWindowClosed() {
    if (autoQuit_ && opened_ && !quitting_) Quit();
}

void Application::RaiseCloseOnce() {
    if (closeRaised_ || !opened_) return;
    closeRaised_ = true;
    Guard([this] { Event_Close(); });
}

}  // namespace fw
