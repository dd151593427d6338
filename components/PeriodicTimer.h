#pragma once

#include <memory>

#include "Ref.h"
#include "Timer.h"
#include "Types.h"

class PeriodicThread;

// The game's time base: raises PeriodicAction once per action interval,
// paced against the microsecond clock so that late ticks never make the
// schedule drift. Ticks come from the framework timer it is (timer mode) or
// from a polling PeriodicThread (thread mode).
//
// Status: 0 stopped, 1 running in timer mode, 2 running in thread mode,
// 9 inside TimerStart/TimerStop while PeriodicStart/PeriodicStop is raised.
// Calls in a status where they do not apply are ignored. Thread mode needs a
// timer made with fw::New: the thread reaches its owner through it.
class PeriodicTimer : public fw::Timer, public std::enable_shared_from_this<PeriodicTimer> {
public:
    PeriodicTimer();
    ~PeriodicTimer() override;

    fw::Event<void()> PeriodicStart;
    // loadRate: the previous due pass's time in percent of the interval,
    // negated when that pass ended more than five intervals behind.
    fw::Event<void(fw::Int32 loadRate)> PeriodicAction;
    fw::Event<void()> PeriodicStop;

    // Handles the framework timer's Action itself (not passed on).
    void Event_Action() override;
    virtual void TimerStart(fw::Int32 skip);
    virtual void TimerStop();
    virtual fw::String VersionInfo();
    virtual void Setup(fw::Int32 period, fw::Int32 interval);
    virtual void SetLowLoadMode(bool lowLoad);
    virtual void TimerSync();

protected:
    virtual void TimingTest();

public:
    virtual void ExternalTrigger();
    virtual void SetThreadMode(bool threadMode);
    virtual fw::Int32 RefStatus();
    virtual bool RefThreadMode();

protected:
    fw::Int32 ItsInterval = 0;
    double LastTime = 0.0;
    fw::Int32 ActionCounter = 0;
    fw::Int32 ItsPeriod = 0;
    bool LowLoadMode = false;
    fw::Int32 ItsLoadRate = 0;
    bool ItsLoadStatus = false;
    bool ForceSyncFlag = false;
    fw::Ref<PeriodicThread> ItsPeriodicThread;
    bool ItsThreadMode = false;
    fw::Int32 ItsStatus = 0;
    fw::Int32 ItsSuspendCounter = 0;

private:
    void Step();
    // A new polling thread in place of the old one, which loses its owner.
    void MakeThread();
};
