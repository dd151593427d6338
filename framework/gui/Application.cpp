#include "Application.h"

#include "EventLoop.h"
#include "GuiPrivate.h"
#include "UnhandledException.h"
#include "Window.h"

namespace fw {

namespace {
Ref<Application> g_current;
}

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
