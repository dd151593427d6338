/*
 * Drives cooperative fw::Thread bodies under the virtual clock of VirtualTimeTest and checks when
 * and how often they run. A started thread runs nothing until the first millisecond tick. At each
 * tick the loop resumes every running thread, highest priority first, for one slice of Yield calls
 * (100 in the first test), and the clock does not move during a slice. A thread ends when its body
 * returns or throws, keeps running after its owner drops it, and is unwound when the clock mode
 * changes.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "EventLoop.h"
#include "ExceptionCapture.h"
#include "Thread.h"
#include "Timer.h"
#include "VirtualTimeTest.h"

using fw::Microseconds;
using fw::Thread;
using fw::VirtualTime;

namespace {

class ThreadTest : public VirtualTimeTest {};

// A thread that makes `passes` loop passes, yielding at the end of each,
// and records the clock at each pass.
fw::Ref<Thread> LoopingThread(int passes, std::vector<double>& log) {
    auto t = fw::New<Thread>();
    // The lambda holds log by reference, so the vector must outlive the thread's last pass.
    t->RunEvent = [passes, &log] {
        for (int i = 0; i < passes; ++i) {
            log.push_back(Microseconds());
            fw::Yield();
        }
    };
    return t;
}

TEST_F(ThreadTest, ResumedEachMillisecondForOneSlice) {
    std::vector<double> log;
    auto t = LoopingThread(250, log);
    EXPECT_EQ(t->State(), Thread::NotRunning);
    t->Run();
    EXPECT_EQ(t->State(), Thread::Running);
    EXPECT_TRUE(log.empty());  // nothing runs before the first tick
    struct Step {
        double advanceUs;
        size_t passes;
        bool running;
    };
    // The steps are cumulative. 999 µs is still before the first tick; 1 µs more reaches 1 ms and
    // one slice of 100 passes; 2 ms brings another 100; at 3 ms the last 50 passes run and the
    // body returns within that slice, so the thread has stopped.
    for (const Step& s : {Step{999, 0, true}, Step{1, 100, true}, Step{1000, 200, true}, Step{1000, 250, false}}) {
        VirtualTime::Advance(s.advanceUs);
        EXPECT_EQ(log.size(), s.passes) << "at " << Microseconds();
        EXPECT_EQ(t->IsRunning(), s.running) << "at " << Microseconds();
    }
    EXPECT_EQ(log.front(), 1000);
    EXPECT_EQ(log[100], 2000);
    EXPECT_EQ(log.back(), 3000);
}

TEST_F(ThreadTest, PollingThreadSeesEveryMillisecond) {
    std::vector<double> polls;
    bool stop = false;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] {
        double last = -1;
        while (!stop) {
            const double now = Microseconds();
            // Every yield within one slice sees the same reading, so only changes are kept, giving
            // one entry per tick.
            if (now != last) polls.push_back(now);
            last = now;
            fw::Yield();
        }
    };
    t->Run();
    VirtualTime::Advance(10000);
    stop = true;
    VirtualTime::Advance(1000);
    EXPECT_FALSE(t->IsRunning());
    ASSERT_EQ(polls.size(), 10u);  // 1 to 10 ms; at 11 ms it sees stop
    for (size_t i = 0; i < polls.size(); ++i) EXPECT_EQ(polls[i], 1000.0 * (i + 1));
}

TEST_F(ThreadTest, RunWhileRunningDoesNothingAndRunAfterEndRunsAgain) {
    int bodies = 0;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] {
        ++bodies;
        for (int i = 0; i < 150; ++i) fw::Yield();
    };
    t->Run();
    VirtualTime::Advance(1000);
    // This Run finds the body still running and starts nothing new. 150 yields take two slices, so
    // the thread is done by 2 ms and the later Run starts the body afresh.
    t->Run();
    VirtualTime::Advance(5000);
    EXPECT_EQ(bodies, 1);
    EXPECT_FALSE(t->IsRunning());
    t->Run();
    VirtualTime::Advance(5000);
    EXPECT_EQ(bodies, 2);
}

TEST_F(ThreadTest, HigherPriorityResumedFirstEachTick) {
    std::string order;
    auto make = [&](char name, fw::Int32 priority) {
        auto t = fw::New<Thread>();
        t->SetPriority(priority);
        t->RunEvent = [&order, name] {
            for (int i = 0; i < 2; ++i) {
                order += name;
                for (int k = 0; k < Thread::kSliceYields; ++k) fw::Yield();
            }
        };
        return t;
    };
    // The threads start in the order low, mid, high, mid2. Each tick still resumes high first,
    // then the two priority-5 threads in start order, then low. Each body does one round per
    // slice, so two ticks give "hmnl" twice.
    auto low = make('l', 1), high = make('h', 10), mid = make('m', 5), mid2 = make('n', 5);
    low->Run();
    mid->Run();
    high->Run();
    mid2->Run();
    VirtualTime::Advance(3000);
    EXPECT_EQ(order, "hmnlhmnl");
}

TEST_F(ThreadTest, ExceptionEndsThreadAndIsReported) {
    ExceptionCapture capture;
    auto t = fw::New<Thread>();
    t->RunEvent = [] {
        fw::Yield();
        throw std::runtime_error("thread failed");
    };
    t->Run();
    VirtualTime::Advance(2000);
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"thread failed"}));
    // An exception from a body ends the thread, hands its message to the capture and asks the
    // event loop to quit with exit code 1.
    EXPECT_TRUE(fw::EventLoop::QuitRequested());
    EXPECT_EQ(fw::EventLoop::ExitCode(), 1);
}

TEST_F(ThreadTest, NoEventLoopOrClockMoveOnAThread) {
    std::vector<std::string> errors;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] {
        EXPECT_EQ(Thread::Current(), t.get());
        // Inside a thread, both a nested event loop and moving the virtual clock must throw
        // std::logic_error.
        for (auto* attempt : std::initializer_list<void (*)()>{
                 [] { fw::EventLoop::RunNested([] { return false; }); },
                 [] { VirtualTime::Advance(1000); },
             }) {
            try {
                attempt();
            } catch (const std::logic_error& e) {
                errors.push_back(e.what());
            }
        }
    };
    t->Run();
    VirtualTime::Advance(1000);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ThreadTest, YieldOnTheEventLoopDoesNothing) {
    EXPECT_EQ(Thread::Current(), nullptr);
    fw::Yield();
    // and from a timer action on the loop, while a thread is suspended
    std::vector<double> log;
    auto t = LoopingThread(300, log);
    t->Run();
    fw::Timer timer;
    timer.SetPeriod(1);
    bool onLoop = false;
    timer.Action = [&] {
        // The timer action runs on the loop itself, so Current() is null there and its Yield
        // returns at once. The single tick at 1 ms still gives the thread exactly one slice of 100
        // passes.
        onLoop = Thread::Current() == nullptr;
        fw::Yield();
    };
    timer.SetMode(2);
    VirtualTime::Advance(1500);
    EXPECT_TRUE(onLoop);
    EXPECT_EQ(log.size(), 100u);
}

TEST_F(ThreadTest, ThreadKeepsRunningWhenItsOwnerDropsIt) {
    std::vector<double> log;
    {
        auto t = LoopingThread(150, log);
        t->Run();
    }
    // The Ref went out of scope above, yet both slices needed for 150 passes still run.
    VirtualTime::Advance(3000);
    EXPECT_EQ(log.size(), 150u);
}

TEST_F(ThreadTest, SwitchingTheClockUnwindsSuspendedThreads) {
    struct Flag {
        bool& set;
        ~Flag() { set = true; }
    };
    bool unwound = false;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] {
        Flag f{unwound};
        for (;;) fw::Yield();
    };
    t->Run();
    VirtualTime::Advance(2000);
    EXPECT_FALSE(unwound);
    // Turning virtual time off unwinds the suspended body and runs its destructors, which Flag
    // records.
    VirtualTime::Enable(0);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(t->IsRunning());
}

// Qt painting and deep calls need a real stack on the fiber.
TEST_F(ThreadTest, DeepRecursionFitsTheStack) {
    struct Deep {
        static int Down(int n) {
            volatile char pad[512];
            pad[0] = static_cast<char>(n);
            // Each level holds a 512-byte array and adds one to the 0 returned at the bottom, so
            // 1000 levels return 1000.
            return n == 0 ? pad[0] : Down(n - 1) + 1;
        }
    };
    int result = -1;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] { result = Deep::Down(1000); };  // ~600 KB
    t->Run();
    VirtualTime::Advance(1000);
    EXPECT_EQ(result, 1000);
}

TEST(ThreadRealTimeTest, RunsToTheEndOnTheRealClock) {
    // Real clock and real loop. The single-shot 10000 ms deadline ends the nested loop if the 1000
    // passes do not finish in time.
    ASSERT_FALSE(VirtualTime::IsEnabled());
    int passes = 0;
    auto t = fw::New<Thread>();
    t->RunEvent = [&] {
        for (int i = 0; i < 1000; ++i) {
            ++passes;
            fw::Yield();
        }
    };
    bool late = false;
    fw::Timer deadline;
    deadline.SetPeriod(10000);
    deadline.Action = [&] { late = true; };
    deadline.SetMode(1);
    t->Run();
    fw::EventLoop::RunNested([&] { return !t->IsRunning() || late; });
    EXPECT_FALSE(late);
    EXPECT_EQ(passes, 1000);
}

}  // namespace
