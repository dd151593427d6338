#include "PeriodicTimer.h"

#include <algorithm>

#include "Clock.h"
#include "PeriodicThread.h"

using namespace fw;

PeriodicTimer::PeriodicTimer() {
    // Placed off: nothing ticks before TimerStart.
    SetMode(0);
}

PeriodicTimer::~PeriodicTimer() {
    // The thread may outlive us while its fiber is suspended; it finds no
    // owner any more, and need not keep polling.
    if (ItsPeriodicThread) ItsPeriodicThread->StopThread();
}

void PeriodicTimer::Event_Action() {
    TimingTest();
}

void PeriodicTimer::TimerStart(Int32 skip) {
    if (ItsStatus != 0) return;
    ItsStatus = 9;
    Raise(PeriodicStart);
    ItsSuspendCounter = skip;
    LastTime = Microseconds();
    ForceSyncFlag = false;
    ActionCounter = 0;
    if (ItsInterval < 1) ItsInterval = 1;
    if (ItsPeriod < 1) {
        ItsPeriod = 1;
    } else if (ItsInterval < ItsPeriod) {
        ItsPeriod = ItsInterval;
    }
    // Set in thread mode too: the clock-fallback of TimingTest reads it.
    SetPeriod(LowLoadMode ? ItsInterval : ItsPeriod);
    if (ItsThreadMode) {
        // A run told to end by TimerStop may not have left its loop yet, and
        // Run does nothing on a running thread: the timer would never tick.
        if (ItsPeriodicThread->IsRunning()) MakeThread();
        ItsPeriodicThread->Run();
        ItsStatus = 2;
    } else {
        SetMode(2);
        ItsStatus = 1;
    }
}

void PeriodicTimer::TimerStop() {
    if (ItsStatus != 1 && ItsStatus != 2) return;
    ItsStatus = 9;
    if (ItsThreadMode) {
        ItsPeriodicThread->StopThread();
    } else {
        SetMode(0);
    }
    ItsLoadRate = 0;
    ItsLoadStatus = false;
    Raise(PeriodicStop);
    ItsStatus = 0;
}

String PeriodicTimer::VersionInfo() {
    return "2012-05-27,1";
}

void PeriodicTimer::Setup(Int32 period, Int32 interval) {
    if (ItsStatus != 0) return;
    ItsPeriod = period;
    ItsInterval = interval;
}

void PeriodicTimer::SetLowLoadMode(bool lowLoad) {
    if (ItsStatus != 0) return;
    LowLoadMode = lowLoad;
}

void PeriodicTimer::TimerSync() {
    if (ItsStatus > 0) ForceSyncFlag = true;
}

// One swallowed or raised action; the argument is the previous due pass's load.
void PeriodicTimer::Step() {
    if (ItsSuspendCounter > 0) {
        --ItsSuspendCounter;
    } else {
        Raise(PeriodicAction, ItsLoadStatus ? SubInt32(0, ItsLoadRate) : ItsLoadRate);
    }
}

static Int32 LoadRateOf(double now, double after, Int32 interval) {
    return ToInt32(Floor(std::max(((after - now) / 10.0) / static_cast<double>(interval), 0.0)));
}

void PeriodicTimer::TimingTest() {
    ForceSyncFlag = false;
    ActionCounter = AddInt32(ActionCounter, 1);
    double now = Microseconds();
    if (LastTime < now) {
        double next = LastTime + static_cast<double>(MulInt32(ItsInterval, 1000));
        if (next < now) {
            Step();
            double after = Microseconds();
            ItsLoadRate = LoadRateOf(now, after, ItsInterval);
            if (next + static_cast<double>(MulInt32(ItsInterval, 5000)) < after) {
                ItsLoadStatus = true;
                ForceSyncFlag = true;
            } else {
                ItsLoadStatus = false;
            }
            LastTime = ForceSyncFlag ? after : next;
            ActionCounter = 0;
        }
    } else {
        // The clock went backwards or stood still: estimate from the ticks.
        if (ItsInterval < MulInt32(Period(), ActionCounter)) {
            Step();
            double after = Microseconds();
            ItsLoadRate = LoadRateOf(now, after, ItsInterval);
            LastTime = ForceSyncFlag ? Microseconds() : now;
            ActionCounter = 0;
        }
    }
}

void PeriodicTimer::ExternalTrigger() {
    if (ItsStatus == 2) TimingTest();
}

void PeriodicTimer::SetThreadMode(bool threadMode) {
    if (ItsStatus != 0) return;
    if (threadMode) {
        ItsThreadMode = true;
        MakeThread();
    } else {
        ItsThreadMode = false;
        if (ItsPeriodicThread) ItsPeriodicThread->SetOwner(nullptr);
        ItsPeriodicThread = nullptr;
    }
}

void PeriodicTimer::MakeThread() {
    if (ItsPeriodicThread) ItsPeriodicThread->SetOwner(nullptr);
    ItsPeriodicThread = New<PeriodicThread>();
    ItsPeriodicThread->SetPriority(10);
    ItsPeriodicThread->SetOwner(Ref<PeriodicTimer>(weak_from_this().lock()));
}

Int32 PeriodicTimer::RefStatus() {
    return ItsStatus;
}

bool PeriodicTimer::RefThreadMode() {
    return ItsThreadMode;
}
