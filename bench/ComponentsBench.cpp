// Costs of the components the game runs every tick, and the timing of the
// periodic timer's thread mode in real time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Clock.h"
#include "CounterPicture.h"
#include "EventLoop.h"
#include "Graphics.h"
#include "PeriodicThread.h"
#include "PeriodicTimer.h"
#include "Picture.h"
#include "RandomOrder.h"

namespace {

void InitApp() {
    static int argc = 1;
    static char arg0[] = "bench_ComponentsBench";
    static char* argv[] = {arg0, nullptr};
    fw::EventLoop::Init(argc, argv);
}

class BenchTimer : public PeriodicTimer {
public:
    void Pass() { Event_Action(); }
    double NextPoint() const { return LastTime + static_cast<double>(ItsInterval) * 1000.0; }
    fw::Ref<PeriodicThread> PollingThread() const { return ItsPeriodicThread; }
};

// A pacing pass that is not due: the cost of every tick between actions.
void BM_TimingTestNotDue(benchmark::State& state) {
    InitApp();
    BenchTimer t;
    t.Setup(11, 1000000);
    t.TimerStart(0);
    for (auto _ : state) t.Pass();
    t.TimerStop();
}
BENCHMARK(BM_TimingTestNotDue);

// A due pass with an empty handler: the bookkeeping around each action.
void BM_TimingTestDue(benchmark::State& state) {
    InitApp();
    fw::VirtualTime::Enable(0);
    BenchTimer t;
    long actions = 0;
    t.PeriodicAction = [&](fw::Int32) { ++actions; };
    t.Setup(11, 33);
    t.TimerStart(0);
    double now = 0;
    for (auto _ : state) {
        now += 34000;
        fw::VirtualTime::Set(now);
        t.Pass();
    }
    t.TimerStop();
    fw::VirtualTime::Disable();
    state.counters["actions"] = static_cast<double>(actions);
}
BENCHMARK(BM_TimingTestDue);

// The game's counters: four digits, centred, from a 12 x 20 cell strip.
void BM_CounterPictureDrawFourDigits(benchmark::State& state) {
    InitApp();
    auto target = fw::Picture::Create(350, 350, 8);
    auto strip = fw::Picture::Create(12, 220, 32);
    CounterPicture counter(target, strip, 300, 336, "C");
    counter.SetVisible(true);
    counter.SetValue(1234, false);
    for (auto _ : state) counter.DrawPicture();
}
BENCHMARK(BM_CounterPictureDrawFourDigits);

void BM_RandomOrderShuffle16(benchmark::State& state) {
    RandomOrder order(16);
    for (auto _ : state) {
        order.Shuffle();
        benchmark::DoNotOptimize(order.GetOrder(0));
    }
}
BENCHMARK(BM_RandomOrderShuffle16);

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double RunSeconds() {
    const char* s = std::getenv("ZORVELO_BENCH_SECONDS");
    double v = s ? std::atof(s) : 10.0;
    return v > 0 ? v : 10.0;
}

// The game's timer (11 ms tick, 33 ms interval) for some seconds of real
// time with an empty action: how late each action comes after its schedule
// point, and how much CPU the process uses meanwhile. range(0): 1 thread
// mode, 0 timer mode (for comparison).
void BM_PeriodicTimerRealTime(benchmark::State& state) {
    InitApp();
    const bool threadMode = state.range(0) == 1;
    for (auto _ : state) {
        auto t = fw::New<BenchTimer>();
        std::vector<double> lateness;
        lateness.reserve(4096);
        t->PeriodicAction = [&](fw::Int32) { lateness.push_back(fw::Microseconds() - t->NextPoint()); };
        t->Setup(11, 33);
        t->SetThreadMode(threadMode);
        const double seconds = RunSeconds();
        const double wallStart = fw::Microseconds();
        const double cpuStart = ProcessCpuSeconds();
        t->TimerStart(0);
        fw::EventLoop::RunNested([&] { return fw::Microseconds() - wallStart >= seconds * 1e6; });
        t->TimerStop();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall = (fw::Microseconds() - wallStart) / 1e6;
        // Let the thread see its end flag before the timer goes.
        if (auto thread = t->PollingThread()) fw::EventLoop::RunNested([&] { return !thread->IsRunning(); });

        std::vector<double> sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted) sum += v;
        const double n = static_cast<double>(sorted.size());
        state.counters["actions"] = n;
        state.counters["expected_actions"] = wall * 1e6 / 33000.0;
        if (!sorted.empty()) {
            state.counters["late_mean_us"] = sum / n;
            state.counters["late_p99_us"] = sorted[static_cast<std::size_t>(0.99 * (n - 1))];
            state.counters["late_max_us"] = sorted.back();
        }
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_PeriodicTimerRealTime)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
