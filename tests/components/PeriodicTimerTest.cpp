#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "EventLoop.h"
#include "PeriodicThread.h"
#include "PeriodicTimer.h"
#include "Thread.h"
#include "VirtualTimeTest.h"

namespace {

struct Fired {
    double ms;  // clock reading when the handler ran
    fw::Int32 load;
    bool operator==(const Fired& o) const { return ms == o.ms && load == o.load; }
};

std::ostream& operator<<(std::ostream& os, const Fired& a) {
    return os << "{" << a.ms << " ms, load " << a.load << "}";
}

double NowMs() {
    return fw::Microseconds() / 1000.0;
}

// A timer that records its actions and lets a case stretch chosen actions
// (the virtual clock jumps forward inside the handler, as if it worked).
class ProbeTimer : public PeriodicTimer {
public:
    std::vector<Fired> actions;
    std::vector<std::string> events;
    std::map<std::size_t, double> durationMs;  // by action index
    std::function<void()> duringAction;

    ProbeTimer() {
        PeriodicStart = [this] { events.push_back("start"); };
        PeriodicStop = [this] { events.push_back("stop"); };
        PeriodicAction = [this](fw::Int32 load) {
            std::size_t index = actions.size();
            actions.push_back({NowMs(), load});
            if (duringAction) duringAction();
            auto d = durationMs.find(index);
            if (d != durationMs.end()) fw::VirtualTime::Set(fw::Microseconds() + d->second * 1000.0);
        };
    }

    // One framework tick with the clock reading at ms.
    void TickAt(double ms) {
        fw::VirtualTime::Set(ms * 1000.0);
        Event_Action();
    }

    double LastTimeMs() const { return LastTime / 1000.0; }
    fw::Int32 Interval() const { return ItsInterval; }
    fw::Int32 TickPeriod() const { return ItsPeriod; }
    fw::Int32 Counter() const { return ActionCounter; }
    fw::Ref<PeriodicThread> PollingThread() const { return ItsPeriodicThread; }
};

using PeriodicTimerTest = VirtualTimeTest;

// --- timer mode, ticks given one by one ------------------------------------

TEST_F(PeriodicTimerTest, LateTicksDelayTheirActionButNotTheSchedule) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.TimerStart(0);
    const struct {
        double tickMs;
        bool acts;
        double lastTimeMs;
    } ticks[] = {{11, false, 0}, {22, false, 0}, {34, true, 33}, {45, false, 33},
                 {56, false, 33}, {67, true, 66}, {78, false, 66}};
    for (const auto& k : ticks) {
        std::size_t before = t.actions.size();
        t.TickAt(k.tickMs);
        EXPECT_EQ(t.actions.size() - before, k.acts ? 1u : 0u) << "tick at " << k.tickMs;
        EXPECT_EQ(t.LastTimeMs(), k.lastTimeMs) << "tick at " << k.tickMs;
    }
    EXPECT_EQ(t.actions, (std::vector<Fired>{{34, 0}, {67, 0}}));
}

TEST_F(PeriodicTimerTest, ActionComesOnlyStrictlyAfterTheSchedulePoint) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.TimerStart(0);
    t.TickAt(33);
    EXPECT_TRUE(t.actions.empty());
    t.TickAt(33.001);
    EXPECT_EQ(t.actions.size(), 1u);
}

TEST_F(PeriodicTimerTest, SwallowedActionsConsumeSchedulePoints) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.TimerStart(3);
    for (int k = 1; k <= 20; ++k) t.TickAt(11 * k);
    // Points 33, 66, 99 swallowed; 132 is the first one raised.
    EXPECT_EQ(t.actions, (std::vector<Fired>{{143, 0}, {176, 0}, {209, 0}}));
}

TEST_F(PeriodicTimerTest, LoadOfAPassIsHandedToTheNextAction) {
    // Start at 0, first action at the 44 ms tick (11 ms after its point 33).
    // Its duration decides the next action's argument: Floor of the percent
    // of the interval, negated when the pass ended more than five intervals
    // after its schedule point (33 + 165 = 198 ms).
    const struct {
        double durationMs;
        fw::Int32 nextLoad;
    } cases[] = {
        {0, 0},
        {0.329, 0},        // 0.997 %
        {0.33, 1},
        {16.5, 50},
        {82.5, 250},
        {154, 466},        // ends at 198 ms exactly: not yet overload
        {154.001, -466},   // ends just after it
        {231, -700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first action lasts " << c.durationMs << " ms");
        fw::VirtualTime::Set(0);
        ProbeTimer t;
        t.Setup(11, 33);
        t.durationMs[0] = c.durationMs;
        t.TimerStart(0);
        double tick = 11;
        while (t.actions.size() < 2 && tick < 2000) {
            t.TickAt(tick);
            tick = std::max(tick, NowMs()) + 11;  // ticks go on after a long action
        }
        ASSERT_EQ(t.actions.size(), 2u);
        EXPECT_EQ(t.actions[0].load, 0);
        EXPECT_EQ(t.actions[1].load, c.nextLoad);
    }
}

TEST_F(PeriodicTimerTest, LongActionIsCaughtUpOneActionPerTick) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.durationMs[0] = 82.5;  // 2.5 intervals: ends at 126.5 ms
    t.TimerStart(0);
    std::vector<double> lastTimes;
    for (double tick : {11, 22, 33, 44, 132, 143, 154, 165, 176, 187, 198, 209}) {
        t.TickAt(tick);
        lastTimes.push_back(t.LastTimeMs());
    }
    EXPECT_EQ(t.actions, (std::vector<Fired>{{44, 0}, {132, 250}, {143, 0}, {154, 0}, {176, 0}, {209, 0}}));
    EXPECT_EQ(lastTimes, (std::vector<double>{0, 0, 0, 33, 66, 99, 132, 132, 165, 165, 165, 198}));
}

TEST_F(PeriodicTimerTest, OverloadDropsMissedActionsAndRestartsFromTheEndOfThePass) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.durationMs[0] = 231;  // 7 intervals: ends at 275 ms
    t.TimerStart(0);
    for (double tick : {11, 22, 33, 44}) t.TickAt(tick);
    EXPECT_EQ(t.LastTimeMs(), 275);
    for (double tick : {286, 297, 308, 319, 330, 341, 352}) t.TickAt(tick);
    EXPECT_EQ(t.actions, (std::vector<Fired>{{44, 0}, {319, -700}, {352, 0}}));
    EXPECT_EQ(t.LastTimeMs(), 341);
}

TEST_F(PeriodicTimerTest, TimerSyncRestartsTheScheduleOnlyFromInsideAnAction) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.TimerStart(0);
    t.TickAt(20);
    t.TimerSync();  // outside an action: no effect
    t.TickAt(34);
    EXPECT_EQ(t.LastTimeMs(), 33);

    t.durationMs[1] = 10;
    t.duringAction = [&] { t.TimerSync(); };
    t.TickAt(67);  // the action ends at 77 ms
    EXPECT_EQ(t.LastTimeMs(), 77);
    t.duringAction = nullptr;
    t.TickAt(110);
    EXPECT_EQ(t.actions.size(), 2u) << "the next point is 110, not 99";
    t.TickAt(110.5);
    EXPECT_EQ(t.actions.size(), 3u);
    EXPECT_EQ(t.LastTimeMs(), 110);
}

// The clock reads at or before the schedule point: the time is estimated
// from the ticks (interval < period x ticks since the last due pass).
TEST_F(PeriodicTimerTest, ClockStandingStillOrGoingBackFallsBackToCountingTicks) {
    const struct {
        const char* name;
        bool lowLoad;
        double startMs, tickMs;
        std::size_t dueTick;  // 1-based
    } cases[] = {
        {"standing still", false, 5, 5, 4},  // 11 x 4 = 44 > 33, 11 x 3 = 33 is not
        {"went backwards", false, 100, 50, 4},
        {"low load: the period is the interval", true, 5, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::VirtualTime::Set(c.startMs * 1000);
        ProbeTimer t;
        t.Setup(11, 33);
        t.SetLowLoadMode(c.lowLoad);
        t.TimerStart(0);
        for (std::size_t k = 1; k <= c.dueTick; ++k) {
            t.TickAt(c.tickMs);
            EXPECT_EQ(t.actions.size(), k == c.dueTick ? 1u : 0u) << "tick " << k;
        }
        EXPECT_EQ(t.LastTimeMs(), c.tickMs);
        EXPECT_EQ(t.Counter(), 0);
        // The schedule goes on from that reading once the clock moves.
        t.TickAt(c.tickMs + 33);
        EXPECT_EQ(t.actions.size(), 1u);
        t.TickAt(c.tickMs + 33.5);
        EXPECT_EQ(t.actions.size(), 2u);
    }
}

TEST_F(PeriodicTimerTest, StartCorrectsIntervalAndPeriod) {
    const struct {
        bool setup;
        fw::Int32 period, interval;
        bool lowLoad;
        fw::Int32 itsPeriod, itsInterval, timerPeriod;
    } cases[] = {
        {true, 11, 33, false, 11, 33, 11},
        {true, 50, 20, false, 20, 20, 20},
        {false, 0, 0, false, 1, 1, 1},
        {true, 0, 0, false, 1, 1, 1},
        {true, -5, 33, false, 1, 33, 1},
        {true, 11, 33, true, 11, 33, 33},
        {true, 20, 100, false, 20, 100, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Setup(" << c.period << ", " << c.interval << ") low load "
                                        << c.lowLoad);
        ProbeTimer t;
        if (c.setup) t.Setup(c.period, c.interval);
        t.SetLowLoadMode(c.lowLoad);
        t.TimerStart(0);
        EXPECT_EQ(t.TickPeriod(), c.itsPeriod);
        EXPECT_EQ(t.Interval(), c.itsInterval);
        EXPECT_EQ(t.Period(), c.timerPeriod);
        EXPECT_EQ(t.Mode(), 2);
        EXPECT_EQ(t.RefStatus(), 1);
    }
}

TEST_F(PeriodicTimerTest, CallsInTheWrongStatusChangeNothing) {
    ProbeTimer t;
    EXPECT_EQ(t.Mode(), 0) << "placed off";
    t.TimerStop();
    EXPECT_TRUE(t.events.empty()) << "stop while stopped";
    t.Setup(11, 33);
    t.TimerStart(0);
    t.TickAt(20);

    t.TimerStart(5);
    t.Setup(20, 100);
    t.SetLowLoadMode(true);
    t.SetThreadMode(true);
    t.ExternalTrigger();  // only in thread mode
    EXPECT_EQ(t.events, std::vector<std::string>{"start"});
    EXPECT_EQ(t.Interval(), 33);
    EXPECT_EQ(t.TickPeriod(), 11);
    EXPECT_EQ(t.Period(), 11);
    EXPECT_FALSE(t.RefThreadMode());
    EXPECT_FALSE(t.PollingThread());
    EXPECT_EQ(t.Counter(), 1);
    EXPECT_EQ(t.LastTimeMs(), 0);
    t.TickAt(34);
    EXPECT_EQ(t.actions, (std::vector<Fired>{{34, 0}})) << "skip count unchanged";

    t.TimerStop();
    t.TimerStop();
    t.TimerSync();
    EXPECT_EQ(t.events, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(t.RefStatus(), 0);
    EXPECT_EQ(t.Mode(), 0);
}

TEST_F(PeriodicTimerTest, StartAndStopHandlersSeeStatusNineAndCannotSwitch) {
    ProbeTimer t;
    t.Setup(11, 33);
    std::vector<std::string> seen;
    t.PeriodicStart = [&] {
        seen.push_back("start status " + std::to_string(t.RefStatus()) + " interval " +
                       std::to_string(t.Interval()));
        t.Setup(5, 10);
        t.TimerStop();
        t.TimerStart(0);
        t.SetThreadMode(true);
    };
    t.PeriodicStop = [&] {
        seen.push_back("stop status " + std::to_string(t.RefStatus()) + " mode " + std::to_string(t.Mode()));
        t.TimerStart(0);
        t.Setup(5, 10);
    };
    t.durationMs[0] = 9.9;  // a load of 30 % that the stop must clear
    t.TimerStart(0);
    EXPECT_EQ(t.RefStatus(), 1);
    EXPECT_EQ(t.Interval(), 33);
    EXPECT_FALSE(t.RefThreadMode());
    t.TickAt(34);
    t.TimerStop();
    EXPECT_EQ(seen, (std::vector<std::string>{"start status 9 interval 33", "stop status 9 mode 0"}));
    EXPECT_EQ(t.RefStatus(), 0);
    EXPECT_EQ(t.Interval(), 33);

    // Stopping cleared the load: a restart's first action gets 0.
    t.PeriodicStart = nullptr;
    t.TimerStart(0);
    t.TickAt(100);
    ASSERT_EQ(t.actions.size(), 2u);
    EXPECT_EQ(t.actions[1].load, 0);
}

TEST_F(PeriodicTimerTest, FrameworkTimerDrivesActionsWithoutDrift) {
    ProbeTimer t;
    t.Setup(11, 33);
    t.TimerStart(0);
    fw::VirtualTime::AdvanceMs(1000);
    // Ticks every 11 ms; the action for point 33k comes at the tick 33k + 11.
    ASSERT_EQ(t.actions.size(), 29u);
    for (std::size_t k = 0; k < t.actions.size(); ++k)
        EXPECT_DOUBLE_EQ(t.actions[k].ms, 33.0 * static_cast<double>(k + 1) + 11) << "action " << k;
    t.TimerStop();
    fw::VirtualTime::AdvanceMs(500);
    EXPECT_EQ(t.actions.size(), 29u);
}

// --- thread mode -------------------------------------------------------------

// A timer whose polling thread's triggers are recorded.
class TriggerProbe : public ProbeTimer {
public:
    std::vector<double> triggersMs;
    void ExternalTrigger() override {
        triggersMs.push_back(NowMs());
        ProbeTimer::ExternalTrigger();
    }
};

TEST_F(PeriodicTimerTest, ThreadModeRaisesActionsCloseToTheSchedule) {
    auto t = fw::New<ProbeTimer>();
    t->Setup(11, 33);
    t->SetThreadMode(true);
    ASSERT_TRUE(t->PollingThread());
    EXPECT_EQ(t->PollingThread()->Priority(), 10);
    t->TimerStart(0);
    EXPECT_EQ(t->RefStatus(), 2);
    EXPECT_EQ(t->Mode(), 0) << "the framework timer stays off";
    EXPECT_EQ(t->Period(), 11);
    fw::VirtualTime::AdvanceMs(1000);
    ASSERT_EQ(t->actions.size(), 30u);
    for (std::size_t k = 0; k < t->actions.size(); ++k) {
        double point = 33.0 * static_cast<double>(k + 1);
        EXPECT_GT(t->actions[k].ms, point) << "action " << k;
        EXPECT_LE(t->actions[k].ms, point + 2.0) << "action " << k;
    }

    fw::Ref<PeriodicThread> thread = t->PollingThread();
    t->TimerStop();
    EXPECT_EQ(t->events.back(), "stop") << "raised at once";
    fw::VirtualTime::AdvanceMs(200);
    EXPECT_EQ(t->actions.size(), 30u);
    EXPECT_FALSE(thread->IsRunning());
}

TEST_F(PeriodicTimerTest, ThreadModeSkipsAndMeasuresLikeTimerMode) {
    auto t = fw::New<ProbeTimer>();
    t->Setup(11, 33);
    t->SetThreadMode(true);
    t->durationMs[0] = 82.5;  // caught up
    t->durationMs[1] = 231;   // overload: resynchronised to its end
    t->TimerStart(3);
    fw::VirtualTime::AdvanceMs(600);
    ASSERT_GE(t->actions.size(), 3u);
    EXPECT_GT(t->actions[0].ms, 132);
    EXPECT_LE(t->actions[0].ms, 134);
    EXPECT_EQ(t->actions[1].load, 250);
    EXPECT_EQ(t->actions[2].load, -700);
    double endOfOverload = t->actions[1].ms + 231;
    EXPECT_GT(t->actions[2].ms, endOfOverload + 33);
    EXPECT_LE(t->actions[2].ms, endOfOverload + 36);
    t->TimerStop();
}

TEST_F(PeriodicTimerTest, PollingThreadTriggersAfter15msThenEveryMillisecond) {
    auto t = fw::New<TriggerProbe>();
    t->Setup(11, 33);
    t->SetThreadMode(true);
    t->TimerStart(0);
    fw::VirtualTime::AdvanceMs(15);
    EXPECT_TRUE(t->triggersMs.empty());
    fw::VirtualTime::AdvanceMs(35);
    ASSERT_GE(t->triggersMs.size(), 10u);
    EXPECT_GT(t->triggersMs[0], 15);
    EXPECT_LE(t->triggersMs[0], 17);
    for (std::size_t i = 1; i < t->triggersMs.size(); ++i) {
        double gap = t->triggersMs[i] - t->triggersMs[i - 1];
        EXPECT_GT(gap, 1.0) << "trigger " << i;
        EXPECT_LE(gap, 2.0) << "trigger " << i;
    }

    // A clock that goes back triggers at the next poll.
    std::size_t before = t->triggersMs.size();
    double back = NowMs() - 5;
    fw::VirtualTime::Set(back * 1000);
    fw::VirtualTime::AdvanceMs(1);
    ASSERT_GT(t->triggersMs.size(), before);
    EXPECT_LE(t->triggersMs[before], back + 1);
    t->TimerStop();
}

TEST_F(PeriodicTimerTest, ThreadWithoutOwnerEndsAtOnce) {
    PeriodicThread direct;
    direct.Event_Run();  // returns instead of polling forever

    auto thread = fw::New<PeriodicThread>();
    thread->Run();
    fw::VirtualTime::AdvanceMs(5);
    EXPECT_FALSE(thread->IsRunning());
}

TEST_F(PeriodicTimerTest, EachThreadModeSwitchMakesANewThreadAndOffDropsIt) {
    ProbeTimer t;
    t.SetThreadMode(true);
    fw::Ref<PeriodicThread> first = t.PollingThread();
    t.SetThreadMode(true);
    ASSERT_TRUE(t.PollingThread());
    EXPECT_FALSE(t.PollingThread() == first);
    EXPECT_TRUE(t.RefThreadMode());
    t.SetThreadMode(false);
    EXPECT_FALSE(t.PollingThread());
    EXPECT_FALSE(t.RefThreadMode());
}

TEST_F(PeriodicTimerTest, SwitchingModesWhileStoppedKeepsOneTimeBase) {
    auto t = fw::New<ProbeTimer>();
    t->Setup(11, 33);
    t->SetThreadMode(true);
    t->TimerStart(0);
    fw::VirtualTime::AdvanceMs(110);
    std::size_t threadActions = t->actions.size();
    EXPECT_EQ(threadActions, 3u);
    // As the game's high-speed menu item does: stop, switch, start.
    t->TimerStop();
    t->SetThreadMode(false);
    t->TimerStart(1);
    EXPECT_EQ(t->RefStatus(), 1);
    fw::VirtualTime::AdvanceMs(200);
    // Points every 33 ms from the restart at 110 ms, the first swallowed;
    // only the framework timer (ticks every 11 ms) drives them now.
    std::vector<double> times;
    for (std::size_t k = threadActions; k < t->actions.size(); ++k) times.push_back(t->actions[k].ms);
    EXPECT_EQ(times, (std::vector<double>{187, 220, 253, 286}));
    t->TimerStop();
}

TEST_F(PeriodicTimerTest, RestartRightAfterAStopInThreadModeKeepsTicking) {
    auto t = fw::New<ProbeTimer>();
    t->Setup(11, 33);
    t->SetThreadMode(true);
    t->TimerStart(0);
    fw::VirtualTime::AdvanceMs(50);
    fw::Ref<PeriodicThread> first = t->PollingThread();
    // The first run has been told to end but has not left its loop yet.
    t->TimerStop();
    t->TimerStart(0);
    EXPECT_EQ(t->RefStatus(), 2);
    std::size_t before = t->actions.size();
    fw::VirtualTime::AdvanceMs(200);
    std::vector<double> points;
    for (std::size_t k = before; k < t->actions.size(); ++k) points.push_back(t->actions[k].ms);
    ASSERT_EQ(points.size(), 6u) << "points every 33 ms from the restart at 50 ms";
    for (std::size_t k = 0; k < points.size(); ++k) {
        double point = 50.0 + 33.0 * static_cast<double>(k + 1);
        EXPECT_GT(points[k], point) << "action " << k;
        EXPECT_LE(points[k], point + 2.0) << "action " << k;
    }
    EXPECT_FALSE(first->IsRunning()) << "the old run has ended";
    t->TimerStop();
}

TEST_F(PeriodicTimerTest, DestroyingARunningTimerEndsItsThread) {
    fw::Ref<PeriodicThread> thread;
    {
        auto t = fw::New<ProbeTimer>();
        t->Setup(11, 33);
        t->SetThreadMode(true);
        t->TimerStart(0);
        fw::VirtualTime::AdvanceMs(50);
        ASSERT_EQ(t->actions.size(), 1u);
        thread = t->PollingThread();
    }
    // The thread must not call back into the destroyed timer.
    fw::VirtualTime::AdvanceMs(50);
    EXPECT_FALSE(thread->IsRunning());
}

// The step of a thread-mode action yields in its loops; while it is
// suspended the event loop may drop the last reference to the timer (a
// window closed in the middle of a step). The pass must still finish on a
// live timer, and the timer must go once the pass is over.
TEST_F(PeriodicTimerTest, TimerDroppedWhileItsActionIsSuspendedLivesToTheEndOfThePass) {
    struct Flags {
        bool inAction = false;
        bool released = false;
        bool destroyed = false;
        bool destroyedDuringAction = false;
        bool actionEnded = false;
    };
    auto flags = std::make_shared<Flags>();
    class WatchedTimer : public ProbeTimer {
    public:
        explicit WatchedTimer(std::shared_ptr<Flags> f) : flags_(std::move(f)) {}
        ~WatchedTimer() override { flags_->destroyed = true; }

    private:
        std::shared_ptr<Flags> flags_;
    };

    fw::Ref<PeriodicThread> thread;
    {
        auto t = fw::New<WatchedTimer>(flags);
        t->Setup(11, 33);
        t->SetThreadMode(true);
        t->duringAction = [f = flags] {
            f->inAction = true;
            while (!f->released) fw::Yield();
            f->destroyedDuringAction = f->destroyed;
            f->actionEnded = true;
        };
        t->TimerStart(0);
        thread = t->PollingThread();
        ASSERT_TRUE(fw::VirtualTime::RunUntil([&] { return flags->inAction; }, 100000.0));
    }  // the last reference goes while the action is suspended
    flags->released = true;
    fw::VirtualTime::AdvanceMs(50);

    EXPECT_TRUE(flags->actionEnded);
    EXPECT_FALSE(flags->destroyedDuringAction) << "the timer went in the middle of its own pass";
    EXPECT_TRUE(flags->destroyed) << "the thread must not keep its timer alive after the pass";
    EXPECT_FALSE(thread->IsRunning());
}

TEST_F(PeriodicTimerTest, VersionInfo) {
    EXPECT_EQ(PeriodicTimer().VersionInfo(), "2012-05-27,1");
    EXPECT_EQ(PeriodicThread().VersionInfo(), "2012-05-25,1");
}

}  // namespace

