#pragma once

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
    // The owner is a plain back pointer, not a counted reference: the timer
    // owns this thread, so a counted reference back would keep both alive
    // forever. The timer clears it (and ends the loop) when it is destroyed.
    virtual void SetOwner(PeriodicTimer* owner);
    // Asks the loop to end at its next test; does not wait.
    virtual void StopThread();

protected:
    PeriodicTimer* ItsOwner = nullptr;
    double ItsLastTime = 0.0;
    double ItsNextTime = 0.0;
    bool ItsEndFlag = false;
};
