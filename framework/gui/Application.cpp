#include "Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Clock.h"
#include "DisplayOpening.h"
#include "EventLoop.h"
#include "GuiPrivate.h"
#include "Thread.h"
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

// When the connection to the display breaks (the X server or the compositor
// died), Qt prints one of these warnings and calls exit(1) straight after,
// from inside its event processing. This warning is the last moment at which
// the run can still be ended in order and its settings saved. A request that
// fails on the dead connection (a shared-memory segment for the first paint)
// may be reported first: any warning while the connection is broken is the
// same loss. One line of the program's own says so.
QtMessageHandler g_previousMessageHandler = nullptr;

bool X11ConnectionBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection());
}

bool IsDisplayLoss(QtMsgType type, const QString& message) {
    return type == QtWarningMsg &&
           (detail::DisplayOpening::IsLossMessage(message.toStdString()) || X11ConnectionBroken());
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static bool lost = false;
    if (!IsDisplayLoss(type, message)) {
        if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
        return;
    }
    if (lost || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    lost = true;
    std::fprintf(stderr, "zorvelo: the connection to the display %s broke\n",
                 detail::DisplayOpening::DisplayName().c_str());
    std::fflush(stderr);
    if (Ref<Application> app = Application::Current(); app && app->IsRunning()) app->EndAfterDisplayLoss();
}

void WatchDisplayLoss() {
    if (g_previousMessageHandler) return;
    g_previousMessageHandler = qInstallMessageHandler(OnQtMessage);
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
    // The display can go while the first window is made, before the loop.
    WatchDisplayLoss();
    Start();
    WatchTerminationSignals();
    int status = 0;
    if (!quitting_) status = EventLoop::Run();
    else status = EventLoop::ExitCode();
    EndRun();
    return status;
}

void Application::EndRun() {
    // The loop may have ended without Quit (an unhandled exception, a quit
    // from outside): nothing can refuse now. Windows still open would
    // otherwise be freed with the static window list inside exit(), after
    // Qt has gone.
    quitting_ = true;
    while (Window::WindowCount() > 0) Window::WindowAt(0)->CloseForQuit();
    RaiseCloseOnce();
    running_ = false;
    // A thread suspended in the middle of its work holds what it uses (a
    // timer, a window) on its stack: unwind it while all of it still lives.
    if (!Thread::Current()) detail::AbandonThreads();
    Window::ReleaseClosedWindows();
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

void Application::EndAfterDisplayLoss() {
    EventLoop::Quit(1);
    EndRun();
    // Qt would exit() next and free its statics before ours; nothing is left
    // to do but end.
    std::fflush(nullptr);
    std::_Exit(1);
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
