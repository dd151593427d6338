#include "EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <stdexcept>
#include <string>

#include "Clock.h"
#include "DisplayOpening.h"
#include "Thread.h"

namespace fw {

namespace {

struct LoopState {
    bool quit = false;
    int code = 0;
    int depth = 0;
};
LoopState& S() {
    static LoopState s;
    return s;
}

struct DepthScope {
    DepthScope() { ++S().depth; }
    ~DepthScope() { --S().depth; }
};

void RequireEventLoopSide(const char* what) {
    if (Thread::Current())
        throw std::logic_error(std::string("fw::EventLoop::") + what +
                               ": an event loop cannot run on a cooperative thread");
    if (!QCoreApplication::instance())
        throw std::logic_error(std::string("fw::EventLoop::") + what + ": EventLoop::Init was not called");
}

// Under virtual time: deliver what Qt has, then jump to the next scheduled
// item. Returns when finished() or Quit.
void RunVirtual(const std::function<bool()>& finished, const char* what) {
    detail::VirtualDeliverEvents(true);
    for (;;) {
        if (S().quit || finished()) return;
        if (VirtualTime::RunNext()) {
            detail::VirtualDeliverEvents(false);
            continue;
        }
        detail::VirtualDeliverEvents(true);  // Qt work may still finish the loop
        if (S().quit || finished()) return;
        if (!VirtualTime::HasScheduled())
            throw std::logic_error(std::string("fw::EventLoop::") + what +
                                   " under virtual time: nothing is scheduled and the loop is not finished");
    }
}

// When the display cannot be opened, Qt prints several lines of its own
// and aborts, or crashes when the display goes while it starts. The program
// prints one line instead and ends with status 1.
void MakeApplication(int& argc, char** argv) {
    detail::DisplayOpening opening;
    // Lives for the whole process, like the application it stands for.
    new QApplication(argc, argv);
}

}  // namespace

void EventLoop::Init(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    // Qt gets the program's name only: the program takes no options, so Qt's
    // own (-reverse, -style, -platform, ...) must not act either.
    static std::string name = argc > 0 && argv && argv[0] ? argv[0] : "zorvelo";
    static int qtArgc = 1;
    static char* qtArgv[] = {name.data(), nullptr};
    MakeApplication(qtArgc, qtArgv);
}

bool EventLoop::IsInitialized() { return QCoreApplication::instance() != nullptr; }

int EventLoop::Run() {
    RequireEventLoopSide("Run");
    LoopState& s = S();
    if (!s.quit) {
        DepthScope depth;
        if (VirtualTime::IsEnabled()) {
            RunVirtual([] { return false; }, "Run");
        } else {
            int rc = QApplication::exec();
            if (!s.quit) s.code = rc;
        }
    }
    int code = s.code;
    s.quit = false;
    s.code = 0;
    return code;
}

void EventLoop::Quit(int code) {
    LoopState& s = S();
    if (s.quit) return;  // the first Quit decides the code
    s.quit = true;
    s.code = code;
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    }
}

bool EventLoop::QuitRequested() { return S().quit; }
int EventLoop::ExitCode() { return S().code; }

void EventLoop::ClearQuit() {
    S().quit = false;
    S().code = 0;
}

void EventLoop::RunNested(const std::function<bool()>& done) {
    RequireEventLoopSide("RunNested");
    DepthScope depth;
    if (VirtualTime::IsEnabled()) {
        RunVirtual(done, "RunNested");
        return;
    }
    while (!S().quit && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int EventLoop::Depth() { return S().depth; }

void EventLoop::ProcessPending() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace fw
