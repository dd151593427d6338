/*
 * Funnels exceptions that escape event handlers into one report. The report builds a message text,
 * then either calls the installed handler or writes to stderr and shows a single message box, and
 * in every case makes the event loop quit with code 1. Guard is the entry point. It lets
 * fiber-unwind exceptions pass so that a discarded thread's stack still unwinds.
 */
#include "UnhandledException.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

#if !defined(ZORVELO_UCONTEXT_FIBERS)
#include <boost/context/detail/exception.hpp>
#endif

#include <cstdio>
#include <utility>

#include "EventLoop.h"
#include "Thread.h"

namespace fw {

namespace {

UnhandledExceptionHandler& Handler() {
    // A function-local static exists on first use, whatever the order of static initialisation.
    static UnhandledExceptionHandler handler;
    return handler;
}

bool HasRealDisplay() {
    // Returns false for a non-widget application and for Qt's offscreen and minimal platforms.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Only the first report ever shows a box; later reports reach stderr only.
bool g_boxShown = false;

void ShowBox(const std::string& message) {
    if (g_boxShown || !HasRealDisplay()) return;
    g_boxShown = true;
    QMessageBox::critical(nullptr, QStringLiteral("Unhandled exception"),
                          QString::fromUtf8(message.data(), static_cast<int>(message.size())));
}

}  // namespace

UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
    // Returns the handler that was replaced, so a caller can restore it.
    return std::exchange(Handler(), std::move(handler));
}

std::string DescribeException(std::exception_ptr ex) {
    if (!ex) return "unknown exception";
    try {
        // Rethrows so that catch clauses can pick the message by type.
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void ReportUnhandledException(std::exception_ptr ex) {
    const std::string message = DescribeException(ex);
    if (Handler()) {
        Handler()(message);
    } else {
        std::fprintf(stderr, "Unhandled exception: %s\n", message.c_str());
        std::fflush(stderr);
        if (Thread::Current()) {
            // No modal loop on a cooperative thread: show the box from the
            // event loop.
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [message] { ShowBox(message); }, Qt::QueuedConnection);
        } else {
            ShowBox(message);
        }
    }
    // Reached in both branches, so an installed handler does not stop the quit.
    EventLoop::Quit(1);
}

void Guard(const std::function<void()>& f) {
    try {
        f();
    } catch (const detail::FiberUnwind&) {
        throw;  // a thread's stack is being unwound; let it pass
#if !defined(ZORVELO_UCONTEXT_FIBERS)
    } catch (const boost::context::detail::forced_unwind&) {
        throw;  // a thread's stack is being unwound; let it pass
#endif
    } catch (...) {
        // The exception ends here: after the report, Guard returns normally to its caller.
        ReportUnhandledException(std::current_exception());
    }
}

}  // namespace fw
