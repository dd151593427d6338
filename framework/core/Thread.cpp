/*
 * Runs Thread objects as cooperative fibers on the event-loop thread. Run wraps Event_Run in a
 * Fiber and registers it with the single Scheduler. The Scheduler ticks through a single-shot
 * QTimer under real time, or through VirtualSchedule under virtual time, and each tick resumes
 * every registered thread once, in priority order and then start order. A running body hands
 * control back through YieldSlow, which suspends its fiber once the slice's yield count, or under
 * real time its time, is used up. g_current and g_yieldCredit are the state this scheduling and
 * the yield path share.
 */
#include "Thread.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Clock.h"
#include "UnhandledException.h"

#if defined(ZORVELO_UCONTEXT_FIBERS)
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#define ZORVELO_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVELO_ASAN_FIBERS 1
#endif
#endif
#if defined(ZORVELO_ASAN_FIBERS)
#include <sanitizer/common_interface_defs.h>
#endif
#else
#include <boost/context/detail/exception.hpp>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#endif

namespace fw {

namespace {

// Each fiber gets a 1 MiB stack; the ucontext back end maps one more page as a guard.
constexpr std::size_t kStackSize = 1024 * 1024;

double RealMicroseconds() {
    using namespace std::chrono;
    // Uses the steady clock, so wall-clock changes do not affect slice or tick timing.
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

#if defined(ZORVELO_UCONTEXT_FIBERS)

// ucontext back end for the sanitizer build: AddressSanitizer is told about
// every stack switch. A fiber destroyed while suspended is resumed once to
// throw FiberUnwind through its stack.
class Fiber {
public:
    explicit Fiber(std::function<void()> body) : body_(std::move(body)) {
        const long page = sysconf(_SC_PAGESIZE);
        // The first page of the mapping is made inaccessible, so running off that end of the stack
        // faults instead of overwriting other memory.
        mapSize_ = kStackSize + static_cast<std::size_t>(page);
        void* p = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("fw::Thread: cannot allocate a thread stack");
        map_ = static_cast<char*>(p);
        mprotect(map_, static_cast<std::size_t>(page), PROT_NONE);  // guard page
        stack_ = map_ + page;
        getcontext(&self_);
        self_.uc_stack.ss_sp = stack_;
        self_.uc_stack.ss_size = kStackSize;
        self_.uc_link = nullptr;
        auto ptr = reinterpret_cast<std::uintptr_t>(this);
        // makecontext passes only int-sized arguments, so the object's address is split into two
        // 32-bit halves and rejoined in Entry.
        makecontext(&self_, reinterpret_cast<void (*)()>(&Fiber::Entry), 2,
                    static_cast<unsigned>(ptr >> 32), static_cast<unsigned>(ptr & 0xffffffffu));
    }
    ~Fiber() {
        // A started, unfinished body sits inside Suspend. Resuming it with unwinding_ set makes
        // Suspend throw FiberUnwind, which unwinds its frames; Entry catches it and switches back
        // here before the stack is unmapped. A fiber that never started has no frames to unwind.
        if (started_ && !finished_) {
            unwinding_ = true;
            Resume();
        }
        munmap(map_, mapSize_);
    }

    bool Finished() const { return finished_; }

    void Resume() {
        started_ = true;
#if defined(ZORVELO_ASAN_FIBERS)
        void* fake = nullptr;
        // Tells AddressSanitizer which stack is about to run; fake carries the saved fake-stack
        // handle across the switch.
        __sanitizer_start_switch_fiber(&fake, stack_, kStackSize);
#endif
        swapcontext(&caller_, &self_);
#if defined(ZORVELO_ASAN_FIBERS)
        __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    }

    void Suspend() {
#if defined(ZORVELO_ASAN_FIBERS)
        void* fake = nullptr;
        __sanitizer_start_switch_fiber(&fake, callerBottom_, callerSize_);
#endif
        swapcontext(&self_, &caller_);
#if defined(ZORVELO_ASAN_FIBERS)
        // Records the bounds of the stack that resumed this fiber, so the next Suspend can name
        // it.
        __sanitizer_finish_switch_fiber(fake, &callerBottom_, &callerSize_);
#endif
        if (unwinding_) throw detail::FiberUnwind{};
    }

private:
    static void Entry(unsigned hi, unsigned lo) {
        auto* f = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
#if defined(ZORVELO_ASAN_FIBERS)
        // On first entry, records the bounds of the resumer's stack for the first Suspend.
        __sanitizer_finish_switch_fiber(nullptr, &f->callerBottom_, &f->callerSize_);
#endif
        try {
            f->body_();
        } catch (const detail::FiberUnwind&) {
        }
        // uc_link is null, so Entry must not return; setcontext hands control back to the context
        // that the last Resume saved.
        f->finished_ = true;
#if defined(ZORVELO_ASAN_FIBERS)
        __sanitizer_start_switch_fiber(nullptr, f->callerBottom_, f->callerSize_);
#endif
        setcontext(&f->caller_);
    }

    std::function<void()> body_;
    ucontext_t self_{};
    ucontext_t caller_{};
    char* map_ = nullptr;
    char* stack_ = nullptr;
    std::size_t mapSize_ = 0;
    const void* callerBottom_ = nullptr;
    std::size_t callerSize_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool unwinding_ = false;
};

#else

namespace ctx = boost::context;

// Boost.Context back end. Destroying a suspended fiber unwinds its stack.
class Fiber {
public:
    explicit Fiber(std::function<void()> body)
        : self_(std::allocator_arg, ctx::protected_fixedsize_stack(kStackSize),
                [this, body = std::move(body)](ctx::fiber&& caller) {
                    caller_ = std::move(caller);
                    body();
                    finished_ = true;
                    return std::move(caller_);
                }) {}

    bool Finished() const { return finished_; }
    // The continuation the fiber hands back when it suspends or finishes replaces self_, so the
    // next Resume continues from there.
    void Resume() { self_ = std::move(self_).resume(); }
    void Suspend() { caller_ = std::move(caller_).resume(); }

private:
    ctx::fiber caller_;
    ctx::fiber self_;
    bool finished_ = false;
};

#endif

// The Thread being resumed, or null on the event loop itself; Thread::Current and YieldSlow read
// it.
Thread* g_current = nullptr;

}  // namespace

namespace detail {
// The credit in force whenever no thread runs; YieldSlow restores it when no thread is current.
constexpr int kLoopCredit = 1 << 30;
int g_yieldCredit = kLoopCredit;
}  // namespace detail

struct Thread::Impl {
    Thread* owner = nullptr;
    std::unique_ptr<Fiber> fiber;
    bool running = false;
    std::exception_ptr error;
    // sliceYields and sliceStart measure the current slice and are reset by each Resume;
    // startOrder breaks ties between equal priorities.
    int sliceYields = 0;
    double sliceStart = 0;
    std::uint64_t startOrder = 0;
};

namespace {

// Resumes every running thread once per tick; see Thread.h for the policy.
class Scheduler {
public:
    static Scheduler& Get() {
        static Scheduler* s = new Scheduler;  // never destroyed: threads may outlive statics
        return *s;
    }

    void Add(Thread::Impl* t) {
        // startOrder rises from 1, so threads of equal priority run in the order they were
        // started.
        t->startOrder = nextOrder_++;
        threads_.push_back(t);
        EnsureTicking();
    }

    void Remove(Thread::Impl* t) {
        // Has no effect when t is not listed; the Thread destructor relies on that.
        threads_.erase(std::remove(threads_.begin(), threads_.end(), t), threads_.end());
    }

private:
    void EnsureTicking() {
        if (threads_.empty()) return;
        if (VirtualTime::IsEnabled()) {
            // Under virtual time one scheduled item stands for the next tick; virtualKey_.valid
            // says whether it exists.
            if (!virtualKey_.valid) ScheduleVirtual(detail::VirtualScheduleNow() + Thread::kTickMicroseconds);
            return;
        }
        if (!timer_) {
            timer_ = new QTimer;
            timer_->setTimerType(Qt::PreciseTimer);
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, [this] {
                Tick();
                ArmRealTimer();
            });
        }
        // The first tick fires after 1 ms, and nextRealTick_ starts the schedule that ArmRealTimer
        // keeps.
        if (!timer_->isActive()) {
            nextRealTick_ = RealMicroseconds() + Thread::kTickMicroseconds;
            timer_->start(1);
        }
    }

    // A repeating 1 ms timer that wakes late restarts its schedule from then,
    // so it ticks a good deal less than once a millisecond. Keep a schedule of
    // our own instead: a tick that came late is followed by one at once.
    void ArmRealTimer() {
        if (threads_.empty() || VirtualTime::IsEnabled()) return;
        const double now = RealMicroseconds();
        nextRealTick_ += Thread::kTickMicroseconds;
        if (nextRealTick_ < now - Thread::kTickMicroseconds) nextRealTick_ = now;  // far behind: no burst
        // A tick due more than half a tick away waits 1 ms; a closer or overdue one fires at once
        // with 0 ms.
        timer_->start(nextRealTick_ - now > Thread::kTickMicroseconds / 2 ? 1 : 0);
    }

    void ScheduleVirtual(double due) {
        virtualKey_ = detail::VirtualSchedule(due, [this, due] {
            // Cleared before Tick, so a thread started during the tick can schedule the next one
            // through EnsureTicking; the check below then avoids scheduling a second.
            virtualKey_.valid = false;
            Tick();
            if (!threads_.empty() && VirtualTime::IsEnabled() && !virtualKey_.valid)
                ScheduleVirtual(due + Thread::kTickMicroseconds);
        });
    }

    void Tick() {
        // A Tick reached while one is already running does nothing.
        if (ticking_) return;
        ticking_ = true;
        // Reused every tick (ticks never nest), so resuming allocates nothing.
        std::vector<Thread::Impl*>& order = order_;
        order.assign(threads_.begin(), threads_.end());
        // Higher Priority runs first, and equal priorities run by start order: priorities 9, then
        // 5 started first, then 5 started second.
        std::stable_sort(order.begin(), order.end(), [](const Thread::Impl* a, const Thread::Impl* b) {
            if (a->owner->Priority() != b->owner->Priority()) return a->owner->Priority() > b->owner->Priority();
            return a->startOrder < b->startOrder;
        });
        for (Thread::Impl* t : order) {
            // Still scheduled? (an earlier thread may have ended or freed it)
            if (std::find(threads_.begin(), threads_.end(), t) == threads_.end()) continue;
            // Hold the thread while it runs, when it is counted.
            std::shared_ptr<Thread> hold = t->owner->weak_from_this().lock();
            Resume(t);
        }
        ticking_ = false;
        // EnsureTicking restarts the timer when a thread is added again.
        if (threads_.empty() && timer_) timer_->stop();
    }

    void Resume(Thread::Impl* t) {
        t->sliceYields = 0;
        t->sliceStart = RealMicroseconds();
        Thread* previous = g_current;
        g_current = t->owner;
        // Under real time, YieldSlow is reached after 8 yields so it can read the clock; under
        // virtual time, a whole slice is granted at once.
        detail::g_yieldCredit = VirtualTime::IsEnabled() ? Thread::kSliceYields : 8;
        t->fiber->Resume();
        g_current = previous;
        detail::g_yieldCredit = detail::kLoopCredit;
        if (t->fiber->Finished()) {
            Remove(t);
            t->running = false;
            // The error is taken before the fiber is reset and the keep-alive dropped, and
            // reported last. With running false and fiber null, the same Thread can be Run again.
            std::exception_ptr error = std::exchange(t->error, nullptr);
            t->fiber.reset();
            keepAlive_.erase(std::remove_if(keepAlive_.begin(), keepAlive_.end(),
                                            [t](const std::shared_ptr<Thread>& p) { return p.get() == t->owner; }),
                             keepAlive_.end());
            if (error) ReportUnhandledException(error);
        }
    }

public:
    // Ends every thread without running it further (the clock was switched,
    // or the run is over). Suspended bodies are unwound while their objects
    // still live.
    void AbandonAll() {
        // threads_ is emptied first, so no tick sees these threads while they unwind. g_current is
        // set during reset, so the unwinding body sees its own thread as current.
        std::vector<Thread::Impl*> all = std::exchange(threads_, {});
        detail::VirtualCancel(virtualKey_);
        if (timer_) timer_->stop();
        for (Thread::Impl* t : all) {
            t->running = false;
            Thread* previous = g_current;
            g_current = t->owner;
            t->fiber.reset();
            g_current = previous;
            t->error = nullptr;
        }
        // keepAlive_ is moved out before the Threads are released, so any destructor that reaches
        // the scheduler finds an empty list.
        std::vector<std::shared_ptr<Thread>> release = std::exchange(keepAlive_, {});
        release.clear();
    }

    // Running threads are kept alive by the scheduler until they end.
    std::vector<std::shared_ptr<Thread>> keepAlive_;

private:
    std::vector<Thread::Impl*> threads_;
    std::vector<Thread::Impl*> order_;
    std::uint64_t nextOrder_ = 1;
    QTimer* timer_ = nullptr;
    double nextRealTick_ = 0.0;
    detail::VirtualKey virtualKey_;
    bool ticking_ = false;
};

}  // namespace

namespace detail {
void AbandonThreads() { Scheduler::Get().AbandonAll(); }
}  // namespace detail

Thread::Thread() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Thread::~Thread() {
    // The thread is deregistered before its fiber is reset, so no tick can resume it while it is
    // torn down.
    Scheduler::Get().Remove(impl_.get());
    impl_->fiber.reset();  // unwinds a suspended body
}

void Thread::Run() {
    Impl& t = *impl_;
    // Run is ignored while the thread is running or while an earlier body has not finished.
    if (t.running) return;
    if (t.fiber && !t.fiber->Finished()) return;
    t.error = nullptr;
    t.fiber = std::make_unique<Fiber>([this] {
        try {
            Event_Run();
        } catch (const detail::FiberUnwind&) {
            throw;
#if !defined(ZORVELO_UCONTEXT_FIBERS)
        } catch (const boost::context::detail::forced_unwind&) {
            throw;
#endif
        } catch (...) {
            impl_->error = std::current_exception();
        }
    });
    t.running = true;
    // Only a shared_ptr-owned Thread can be kept alive; others must be kept alive by their owner.
    if (std::shared_ptr<Thread> self = weak_from_this().lock()) Scheduler::Get().keepAlive_.push_back(self);
    Scheduler::Get().Add(&t);
}

Int32 Thread::State() const { return impl_->running ? Running : NotRunning; }
bool Thread::IsRunning() const { return impl_->running; }
Thread* Thread::Current() { return g_current; }

namespace detail {

void YieldSlow() {
    Thread* current = g_current;
    if (!current) {
        // On the event loop itself, the credit is refilled and nothing is suspended.
        g_yieldCredit = kLoopCredit;
        return;
    }
    Thread::Impl& t = *current->impl_;
    const bool timed = !VirtualTime::IsEnabled();
    // Under real time the clock is read every 8 yields only.
    const int step = timed ? 8 : Thread::kSliceYields;
    t.sliceYields += step;  // the credit just used up
    if (t.sliceYields < Thread::kSliceYields &&
        !(timed && RealMicroseconds() - t.sliceStart >= Thread::kSliceMicroseconds)) {
        g_yieldCredit = std::min(step, Thread::kSliceYields - t.sliceYields);
        return;
    }
    // Returns when a later tick resumes the thread. In the ucontext build it throws FiberUnwind
    // instead when the fiber is being destroyed.
    t.fiber->Suspend();
}

}  // namespace detail

}  // namespace fw
