/*
 * Drives a Timer's Action from either a precise QTimer or the virtual-time scheduler, chosen anew
 * at each Start. Start and Stop bump generation_, so after the handler runs, Tick can tell whether
 * the handler restarted or stopped the timer. The shared alive_ flag lets queued virtual callbacks
 * and Tick notice that the timer has been destroyed.
 */
#include "Timer.h"

#include <QObject>
#include <QTimer>

#include "UnhandledException.h"

namespace fw {

struct Timer::Real {
    QTimer qt;
};

Timer::Timer() : alive_(std::make_shared<bool>(true)) {}

Timer::~Timer() {
    *alive_ = false;
    Stop();
}

void Timer::SetPeriod(Int32 ms) {
    if (ms == period_) return;
    period_ = ms;
    if (mode_ != 0) Start();  // a new period starts a fresh schedule
}

void Timer::SetMode(Int32 mode) {
    if (mode != 1 && mode != 2) mode = 0;
    if (mode == mode_) return;
    const bool wasOff = mode_ == 0;
    mode_ = mode;
    if (mode_ == 0)
        Stop();
    else if (wasOff)
        Start();
    else if (real_ && !usesVirtual_)
        real_->qt.setSingleShot(mode_ == 1);
}

void Timer::Start() {
    Stop();
    ++generation_;
    // Periods below 1 are run as 1 ms. For example, Period 0 gives a 1 ms schedule.
    const int ms = period_ < 1 ? 1 : period_;
    // The clock source is fixed per schedule, so Tick and SetMode keep using the one this schedule
    // was made with.
    usesVirtual_ = VirtualTime::IsEnabled();
    if (usesVirtual_) {
        ScheduleVirtual(detail::VirtualScheduleNow() + ms * 1000.0);
        return;
    }
    if (!real_) {
        real_ = std::make_unique<Real>();
        real_->qt.setTimerType(Qt::PreciseTimer);
        QObject::connect(&real_->qt, &QTimer::timeout, [this] { Tick(0); });
    }
    real_->qt.setSingleShot(mode_ == 1);
    real_->qt.start(ms);
}

void Timer::Stop() {
    ++generation_;
    detail::VirtualCancel(key_);
    if (real_) real_->qt.stop();
}

void Timer::ScheduleVirtual(double due) {
    std::weak_ptr<bool> alive = alive_;
    key_ = detail::VirtualSchedule(due, [this, alive, due] {
        // An expired or false flag means the timer has been destroyed since this callback was
        // scheduled.
        if (alive.expired() || !*alive.lock()) return;
        // Marks that no virtual item is pending, which is what Tick's reschedule test checks.
        key_.valid = false;
        Tick(due);
    });
}

void Timer::Tick(double due) {
    if (inAction_ || mode_ == 0) return;  // never re-entered
    const unsigned generation = generation_;
    const bool once = mode_ == 1;
    double next = 0;
    if (usesVirtual_ && !once) {
        // Next due time is fixed before the handler runs, like QTimer: one
        // period after this due time, or one period from now when that has
        // already passed.
        const double period = (period_ < 1 ? 1 : period_) * 1000.0;
        const double now = detail::VirtualScheduleNow();
        next = due + period;
        // With a 10000 us period and a due time of 5000, next is 15000. If now is already 20000,
        // next becomes 30000.
        if (next < now) next = now + period;
    }
    if (once) {
        mode_ = 0;
        Stop();
    }
    std::shared_ptr<bool> alive = alive_;
    inAction_ = true;
    Guard([this] { Event_Action(); });
    // The local copy keeps the flag alive, so this check is valid even if the handler freed the
    // timer.
    if (!*alive) return;  // the handler destroyed the timer
    inAction_ = false;
    // Reschedules only if the handler did not stop the timer and did not restart it (same
    // generation, no pending key).
    if (usesVirtual_ && !once && mode_ != 0 && generation == generation_ && !key_.valid)
        ScheduleVirtual(next);
}

}  // namespace fw
