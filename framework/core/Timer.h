#pragma once

#include <memory>

#include "Control.h"
#include "Clock.h"

namespace fw {

// A timer control. Mode 0 is off, 1 fires once, 2 fires every Period ms.
// Setting Mode to 1 or 2 from 0, or changing Period while it runs, starts a
// fresh schedule: the first action comes one Period later. Later actions
// are due one Period after the previous due time (no drift); when an action
// ends after the next due time has passed, the next action comes at once
// and the schedule restarts from then (as QTimer's precise timers do).
//
// Action is raised from the event loop (also inside nested loops), one at a
// time: a tick that comes due while the timer's own handler still runs is
// dropped, never queued. Stopping (Mode 0) or destroying the timer inside
// its handler is safe. Exceptions from the handler go to the unhandled-
// exception report.
class Timer : public Control {
public:
    Timer();
    ~Timer() override;

    Int32 Period() const { return period_; }
    void SetPeriod(Int32 ms);
    Int32 Mode() const { return mode_; }
    void SetMode(Int32 mode);

    // True while the handler of this timer runs.
    bool InAction() const { return inAction_; }

    Event<void()> Action;
    virtual void Event_Action() { Raise(Action); }

private:
    void Start();
    void Stop();
    void Tick(double due);
    void ScheduleVirtual(double due);

    Int32 period_ = 1000;
    Int32 mode_ = 0;
    bool inAction_ = false;
    bool usesVirtual_ = false;
    unsigned generation_ = 0;
    detail::VirtualKey key_;
    std::shared_ptr<bool> alive_;
    struct Real;
    std::unique_ptr<Real> real_;
};

}  // namespace fw
