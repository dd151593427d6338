/*
 * Checks fw::Timer and the event loop under the virtual clock; RecordingTimer logs the clock at
 * each action. The period is in milliseconds and counts from when the timer starts or its period
 * changes. Mode 0 is off, 1 fires once and drops back to 0, 2 repeats, and other values act as
 * off. The tests also cover stopping, restarting or destroying a timer from its own action, nested
 * loops inside an action, exceptions and Quit ending EventLoop::Run, and a real-time run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "Clock.h"
#include "EventLoop.h"
#include "ExceptionCapture.h"
#include "Timer.h"
#include "VirtualTimeTest.h"

using fw::Microseconds;
using fw::Timer;
using fw::VirtualTime;

namespace {

// A timer that records the clock at each of its actions.
struct RecordingTimer {
    explicit RecordingTimer(fw::Int32 period) {
        timer.SetPeriod(period);
        // The action captures this, so the RecordingTimer must stay where it is while its timer
        // can fire.
        timer.Action = [this] { times.push_back(Microseconds()); };
    }
    Timer timer;
    std::vector<double> times;
};

class TimerTest : public VirtualTimeTest {};

TEST_F(TimerTest, RepeatsEveryPeriodFromStart) {
    VirtualTime::Advance(5000);  // start away from 0
    RecordingTimer t(11);
    t.timer.SetMode(2);
    VirtualTime::Advance(45000);
    // Started at 5 ms with period 11, actions fall at 16, 27, 38 and 49 ms; the next one, at 60
    // ms, is past the 50 ms reached.
    EXPECT_EQ(t.times, (std::vector<double>{16000, 27000, 38000, 49000}));
}

TEST_F(TimerTest, ModesOffSingleAndRepeating) {
    struct Case {
        fw::Int32 mode;
        size_t actions;
        fw::Int32 modeAfter;
    };
    // Over 55 ms a 10 ms period repeats five times. Mode 1 fires once at 10 ms and reads back 0,
    // and the unknown mode 7 fires nothing and reads back 0.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 5, 2}, Case{7, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        RecordingTimer t(10);
        t.timer.SetMode(c.mode);
        VirtualTime::Advance(55000);
        EXPECT_EQ(t.times.size(), c.actions);
        EXPECT_EQ(t.timer.Mode(), c.modeAfter);
    }
}

TEST_F(TimerTest, PeriodChangeRestartsScheduleAndStopEndsIt) {
    RecordingTimer t(10);
    t.timer.SetMode(2);
    VirtualTime::Advance(25000);  // actions at 10 and 20 ms
    // From 25 ms, actions come at 29 and 33 ms. Turning the timer off at 35 ms drops the one due
    // at 37.
    t.timer.SetPeriod(4);         // fresh schedule from 25 ms
    VirtualTime::Advance(10000);
    t.timer.SetMode(0);
    VirtualTime::Advance(50000);
    EXPECT_EQ(t.times, (std::vector<double>{10000, 20000, 29000, 33000}));
}

TEST_F(TimerTest, SetMovesTheReadingNotTheSchedule) {
    RecordingTimer t(10);
    t.timer.SetMode(2);
    VirtualTime::Advance(10000);
    // Set changes only what Microseconds() reads. Due times follow the time advanced, so the next
    // action still comes 10 ms of advance later, at readings 1010000 and then 10500.
    VirtualTime::Set(1000000);  // a jump forward runs nothing
    EXPECT_EQ(t.times.size(), 1u);
    VirtualTime::Advance(10000);
    VirtualTime::Set(500);  // and backward
    VirtualTime::Advance(10000);
    EXPECT_EQ(t.times, (std::vector<double>{10000, 1010000, 10500}));
}

TEST_F(TimerTest, StoppingOrDestroyingInsideOwnHandler) {
    RecordingTimer stopper(10);
    stopper.timer.Action = [&] {
        stopper.times.push_back(Microseconds());
        if (stopper.times.size() == 3) stopper.timer.SetMode(0);
    };
    stopper.timer.SetMode(2);

    int destroyedActions = 0;
    auto doomed = std::make_unique<Timer>();
    doomed->SetPeriod(10);
    doomed->Action = [&] {
        ++destroyedActions;
        // The timer is destroyed while its own action runs; the test expects exactly one action
        // and no later use of it.
        doomed.reset();
    };
    doomed->SetMode(2);

    VirtualTime::Advance(100000);
    EXPECT_EQ(stopper.times.size(), 3u);
    EXPECT_EQ(destroyedActions, 1);
    EXPECT_EQ(doomed, nullptr);
}

TEST_F(TimerTest, RestartInsideOwnHandlerSchedulesOnce) {
    RecordingTimer t(10);
    t.timer.Action = [&] {
        t.times.push_back(Microseconds());
        t.timer.SetMode(0);
        // Stopping and restarting inside the action leaves one pending action 10 ms later, not
        // two.
        t.timer.SetMode(2);
    };
    t.timer.SetMode(2);
    VirtualTime::Advance(35000);
    EXPECT_EQ(t.times, (std::vector<double>{10000, 20000, 30000}));
}

// A handler that runs a nested loop: other timers keep firing inside it, its
// own timer is not re-entered, and its own missed ticks come as one action
// at once, then the schedule restarts (QTimer's way).
TEST_F(TimerTest, NestedLoopKeepsOtherTimersAndDoesNotReenter) {
    RecordingTimer other(3);
    other.timer.SetMode(2);
    Timer outer;
    outer.SetPeriod(10);
    std::vector<double> outerTimes;
    int depth = 0, maxDepth = 0;
    outer.Action = [&] {
        outerTimes.push_back(Microseconds());
        maxDepth = std::max(maxDepth, ++depth);
        if (outerTimes.size() == 1) {
            const size_t target = other.times.size() + 10;
            fw::EventLoop::RunNested([&] { return other.times.size() >= target; });
        }
        --depth;
    };
    outer.SetMode(2);
    VirtualTime::Advance(70000);
    EXPECT_EQ(maxDepth, 1);
    // other fires at 3, 6, 9 ms, then ten times inside the nested loop (to 39 ms)
    ASSERT_GE(other.times.size(), 13u);
    EXPECT_EQ(other.times[12], 39000);
    // Outer's ticks at 20 and 30 ms fall inside the nested loop and merge into one action at 39
    // ms, when that loop returns. Later actions count from 39 ms.
    EXPECT_EQ(outerTimes, (std::vector<double>{10000, 39000, 49000, 59000, 69000}));
}

TEST_F(TimerTest, ExceptionIsReportedAndEndsTheRun) {
    ExceptionCapture capture;
    Timer t;
    t.SetPeriod(10);
    int actions = 0;
    t.Action = [&] {
        ++actions;
        throw std::runtime_error("tick failed");
    };
    t.SetMode(2);
    // Run returns 1 after the first exception, so the repeating action ran only once.
    EXPECT_EQ(fw::EventLoop::Run(), 1);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"tick failed"}));
}

TEST_F(TimerTest, RunEndsWithQuitFromHandler) {
    Timer t;
    t.SetPeriod(10);
    int actions = 0;
    t.Action = [&] {
        if (++actions == 4) fw::EventLoop::Quit(3);
    };
    t.SetMode(2);
    EXPECT_EQ(fw::EventLoop::Run(), 3);
    EXPECT_EQ(actions, 4);
    // Run returns the code passed to Quit, and the clock stays at the tick of the fourth action.
    EXPECT_EQ(Microseconds(), 40000);
}

TEST_F(TimerTest, LoopWithNothingScheduledThrowsInsteadOfHanging) {
    // With nothing scheduled the loop could never finish, so both forms throw. RunNested whose
    // condition already holds returns without any timer.
    EXPECT_THROW(fw::EventLoop::Run(), std::logic_error);
    EXPECT_THROW(fw::EventLoop::RunNested([] { return false; }), std::logic_error);
    fw::EventLoop::RunNested([] { return true; });  // finished at once: fine
}

TEST_F(TimerTest, RunUntilStopsAtConditionOrLimit) {
    RecordingTimer t(10);
    t.timer.SetMode(2);
    // RunUntil's second argument is a span in microseconds from the current reading. The second
    // call starts at 30 ms, runs 25000 µs to 55 ms and returns false, with actions at 40 and 50 ms
    // on the way.
    EXPECT_TRUE(VirtualTime::RunUntil([&] { return t.times.size() == 3; }, 1e6));
    EXPECT_EQ(Microseconds(), 30000);
    EXPECT_FALSE(VirtualTime::RunUntil([] { return false; }, 25000));
    EXPECT_EQ(Microseconds(), 55000);
    EXPECT_EQ(t.times.size(), 5u);
}

// Real time: QTimer back end, a nested loop inside a handler.
TEST(TimerRealTimeTest, FiresAndIsNotReenteredDuringNestedLoop) {
    // The 5000 ms single-shot deadline keeps both nested loops from waiting forever. A maxDepth of
    // 1 shows outer is not re-entered while its nested loop runs.
    ASSERT_FALSE(VirtualTime::IsEnabled());
    Timer fast, outer, deadline;
    int fastActions = 0, outerActions = 0, depth = 0, maxDepth = 0;
    bool late = false;
    deadline.SetPeriod(5000);
    deadline.Action = [&] { late = true; };
    deadline.SetMode(1);
    fast.SetPeriod(2);
    fast.Action = [&] { ++fastActions; };
    outer.SetPeriod(3);
    outer.Action = [&] {
        maxDepth = std::max(maxDepth, ++depth);
        if (++outerActions == 1) {
            const int target = fastActions + 10;
            fw::EventLoop::RunNested([&] { return fastActions >= target || late; });
        }
        --depth;
    };
    fast.SetMode(2);
    outer.SetMode(2);
    fw::EventLoop::RunNested([&] { return outerActions >= 3 || late; });
    EXPECT_FALSE(late);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(fastActions, 10);
}

}  // namespace
