#pragma once

#include <exception>
#include <memory>

#include "Ref.h"
#include "Types.h"

namespace fw {

class Thread;
namespace detail {
void YieldSlow();
// Thrown through a suspended thread's stack when it is discarded (ucontext
// back end); handlers that catch everything must let it pass.
struct FiberUnwind {};
}  // namespace detail

// A cooperative thread: a fiber with its own 1 MiB stack on the one OS
// thread. It runs only between the event loop's events and switches back
// to the loop only inside Yield().
//
// Scheduling policy:
// - Every running thread is resumed once per millisecond (a precise 1 ms
//   timer of the event loop; under VirtualTime an item due every 1000 us of
//   virtual time), higher Priority first, equal priorities in start order.
//   A thread started with Run() is first resumed at the next such tick.
// - A resumed thread keeps running through its Yield() calls until its slice
//   is used up: 100 yields, or 500 us of real time (the time limit does not
//   apply under VirtualTime, where the clock stands still while code runs).
//   So a polling loop that yields on every pass is polled about once a
//   millisecond at little CPU cost, and a step that yields a few dozen
//   times inside its loops still finishes in one slice.
//
// An exception that leaves the thread's body ends the thread; it is carried
// out of the fiber and reported through ReportUnhandledException. A running
// thread is kept alive by the scheduler while it runs (make threads with
// fw::New). No event loop may run on a thread (EventLoop::RunNested throws).
class Thread : public std::enable_shared_from_this<Thread> {
public:
    enum { Running = 0, NotRunning = 4 };

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; does nothing while it runs.
    void Run();
    Int32 Priority() const { return priority_; }
    void SetPriority(Int32 p) { priority_ = p; }
    // Running (0) from Run until the body returns, else NotRunning (4).
    Int32 State() const;
    bool IsRunning() const;

    Event<void()> RunEvent;
    virtual void Event_Run() { Raise(RunEvent); }

    // The thread whose code runs now; nullptr on the event loop.
    static Thread* Current();
    // Slice limits (see above).
    static constexpr int kSliceYields = 100;
    static constexpr double kSliceMicroseconds = 500.0;
    static constexpr double kTickMicroseconds = 1000.0;

    struct Impl;

private:
    friend void detail::YieldSlow();
    Int32 priority_ = 5;
    std::unique_ptr<Impl> impl_;
};

namespace detail {
// Yields left before the slice is looked at again (large on the event loop).
extern int g_yieldCredit;
void YieldSlow();
}  // namespace detail

// Gives the event loop a turn when the current thread's slice is used up;
// does nothing on the event loop itself. Cheap: loops call it every pass.
inline void Yield() {
    if (--detail::g_yieldCredit > 0) return;
    detail::YieldSlow();
}

}  // namespace fw
