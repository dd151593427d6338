#pragma once

#include <memory>

#include "Ref.h"
#include "Thread.h"
#include "Types.h"

class PeriodicTimer;

// The polling thread of a PeriodicTimer in thread mode: triggers one pacing
// pass of its owner about once a millisecond, yielding on every loop pass.
class PeriodicThread : public fw::Thread {
public:
    PeriodicThread() = default;
    ~PeriodicThread() override;

    // The polling loop; ends at once without an owner.
    void Event_Run() override;
    virtual fw::String VersionInfo();
    // The owner is held weakly: the timer owns this thread, so a counted
    // reference back would keep both alive forever. Each trigger holds the
    // owner until its pass is over, since the action may yield and the last
    // other reference may go meanwhile. A timer that is not held by a
    // counted reference cannot be an owner (the loop ends at once).
    virtual void SetOwner(const fw::Ref<PeriodicTimer>& owner);
    // Asks the loop to end at its next test; does not wait.
    virtual void StopThread();

protected:
    std::weak_ptr<PeriodicTimer> ItsOwner;
    double ItsLastTime = 0.0;
    double ItsNextTime = 0.0;
    bool ItsEndFlag = false;
};
