// Timing of the framework's clock, timers and cooperative threads.
//   VirtualTimer10Min      10 minutes of an 11 ms timer on the virtual clock
//   VirtualPolling10Min    10 minutes of a thread that yields on every pass
//   RealTimer11ms          10 s of an 11 ms timer: lateness of its actions
//   RealPollingThread      10 s of a thread that yields on every pass:
//                          resumptions per second and process CPU use
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Clock.h"
#include "EventLoop.h"
#include "Thread.h"
#include "Timer.h"

namespace {

// Sums user and system CPU time of the whole process in seconds; only the difference of two calls
// means anything, and it covers every thread of the process.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Uses the steady clock, so system clock changes don't disturb intervals; the epoch is arbitrary
// and only differences are used.
double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Each iteration moves the virtual clock 600e6 microseconds (10 minutes) at once; at one action
// per 11 ms that would be about 54545 actions.
void VirtualTimer10Min(benchmark::State& state) {
    long actions = 0;
    for (auto _ : state) {
        fw::VirtualTime::Enable(0);
        fw::Timer timer;
        timer.SetPeriod(11);
        timer.Action = [&] { ++actions; };
        timer.SetMode(2);
        fw::VirtualTime::Advance(600e6);
        fw::VirtualTime::Disable();
    }
    // The total is summed over all three iterations, so dividing by iterations() gives the count
    // for one 10-minute run.
    state.counters["actions"] = static_cast<double>(actions) / state.iterations();
}
BENCHMARK(VirtualTimer10Min)->Unit(benchmark::kMillisecond)->Iterations(3);

void VirtualPolling10Min(benchmark::State& state) {
    long triggers = 0, passes = 0;
    for (auto _ : state) {
        fw::VirtualTime::Enable(0);
        bool stop = false;
        auto thread = fw::New<fw::Thread>();
        thread->RunEvent = [&] {
            double next = fw::Microseconds() + 1000;
            while (!stop) {
                const double now = fw::Microseconds();
                // next is reset from now, not from the old next, so a late pass fires once and
                // does not catch up: with next at 1000 and now at 1500, next becomes 2500.
                if (next < now) {
                    ++triggers;
                    next = now + 1000;
                }
                ++passes;
                fw::Yield();
            }
        };
        thread->Run();
        fw::VirtualTime::Advance(600e6);
        stop = true;
        fw::VirtualTime::Disable();
    }
    state.counters["triggers"] = static_cast<double>(triggers) / state.iterations();
    state.counters["passes"] = static_cast<double>(passes) / state.iterations();
}
BENCHMARK(VirtualPolling10Min)->Unit(benchmark::kMillisecond)->Iterations(1);

void RealTimer11ms(benchmark::State& state) {
    // range(0) is the run length in seconds, 10 from Arg(10).
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        fw::Timer timer;
        timer.SetPeriod(11);
        long n = 0;
        double start = 0, sumLate = 0, maxLate = 0, sumIntervalError = 0, previous = 0;
        // Lateness is measured against the n-th ideal point start + n * 11000 µs: a third action
        // at start + 33500 is 500 µs late. Interval error compares each action with the previous
        // one, and for the first action with start.
        timer.Action = [&] {
            const double now = fw::Microseconds();
            ++n;
            const double late = now - (start + n * 11000.0);
            sumLate += late;
            maxLate = std::max(maxLate, late);
            sumIntervalError += std::fabs(now - previous - 11000.0);
            previous = now;
        };
        const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
        // start is taken just before the timer is switched on, so the schedule counts from that
        // moment.
        start = previous = fw::Microseconds();
        timer.SetMode(2);
        fw::EventLoop::RunNested([&] { return WallSeconds() - wall0 >= seconds; });
        timer.SetMode(0);
        state.counters["actions"] = static_cast<double>(n);
        // The n check keeps a run with no actions from dividing by zero.
        state.counters["mean_lateness_ms"] = n ? sumLate / n / 1000.0 : 0;
        state.counters["max_lateness_ms"] = maxLate / 1000.0;
        state.counters["mean_interval_error_ms"] = n ? sumIntervalError / n / 1000.0 : 0;
        // CPU over wall time: 0.5 s of CPU in 10 s gives 5 percent.
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / (WallSeconds() - wall0);
    }
}
BENCHMARK(RealTimer11ms)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void RealPollingThread(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        bool stop = false;
        long passes = 0, resumes = 0, triggers = 0;
        auto thread = fw::New<fw::Thread>();
        thread->RunEvent = [&] {
            double last = fw::Microseconds();
            double next = last + 1000;
            while (!stop) {
                const double now = fw::Microseconds();
                // The 20 µs threshold separates a plain loop pass from one interrupted by other
                // work.
                if (now - last > 20) ++resumes;  // a gap: the event loop ran in between
                last = now;
                if (next < now) {
                    ++triggers;
                    next = now + 1000;
                }
                ++passes;
                fw::Yield();
            }
        };
        const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
        thread->Run();
        fw::EventLoop::RunNested([&] { return WallSeconds() - wall0 >= seconds; });
        // Both times are read before stop is set, so the thread's wind-down is not counted.
        const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
        stop = true;
        // Waits until the thread has seen stop and left RunEvent, because its lambda refers to
        // locals of this iteration.
        fw::EventLoop::RunNested([&] { return !thread->IsRunning(); });
        state.counters["resumes_per_s"] = resumes / wall;
        state.counters["triggers_per_s"] = triggers / wall;
        state.counters["passes_per_s"] = passes / wall;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(RealPollingThread)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps any QT_QPA_PLATFORM the caller already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fw::EventLoop::Init(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it recognises; anything left over ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
