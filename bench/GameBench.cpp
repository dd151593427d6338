// Cost of one game tick beside the cost of one plain copy of the background
// and of putting a frame on the screen, and the heap allocations a tick makes
// (there should be none). Under a real display (scripts/bench-game.sh runs it
// under Xvfb) the frame's cost includes the flush to the X server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AllocationCounter.h"
#include "Appl.h"
#include "Clock.h"
#include "CounterPicture.h"
#include "EventLoop.h"
#include "GameField.h"
#include "Graphics.h"
#include "Picture.h"
#include "Resources.h"
#include "Window.h"
#include "SoundPlayer.h"

namespace {

using fw::Int32;

class BenchField : public GameField {
public:
    using GameField::ItsBallLife;
    using GameField::ItsGamePhase;
    using GameField::PaintOffscreen;

    // Keeps the ball in play however long the benchmark runs.
    void KeepPlaying() {
        if (ItsGamePhase == PhasePlaying && ItsBallLife->GetValue() < 10) ItsBallLife->SetValue(80, false);
    }
};

struct Setup {
    fw::Ref<Appl> app = fw::New<Appl>();
    fw::Ref<BenchField> field = fw::New<BenchField>();

    explicit Setup(bool playing = true) {
        fw::Application::SetCurrent(app);
        app->ItsSoundPlayer = fw::New<SoundPlayer>();
        field->SetWidth(350);
        field->SetHeight(350);
        field->Created = [f = field.get()] { f->CreateOffscreen(8, true); };
        field->Event_Open();
        field->SetRecord(1234);
        for (int i = 0; i < 4; ++i) field->GameStep();
        if (!playing) return;
        field->GameStart();
        for (int i = 0; i < 60; ++i) field->GameStep();  // past the opening, in open play
    }
};

// Made on first use and ended by main, while Qt is still there: a window
// left to the static destructors outlives Qt's own statics.
std::unique_ptr<Setup> playing;
std::unique_ptr<Setup> title;

Setup& Field() {
    if (!playing) playing = std::make_unique<Setup>();
    return *playing;
}

void CountAllocations(benchmark::State& state, long before) {
    state.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

// The baseline: one 350 by 350 copy of the background.
void BM_BackgroundCopy(benchmark::State& state) {
    auto target = fw::Picture::Create(350, 350, 8);
    auto g = target->Graphics();
    auto base = BasePict();
    const long before = AllocationCount();
    for (auto _ : state) {
        g->DrawPicture(base, 0, 0);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_BackgroundCopy);

// One full tick while playing: the step with its drawing, then the sounds.
void BM_GameTick(benchmark::State& state) {
    Setup& s = Field();
    const long before = AllocationCount();
    for (auto _ : state) {
        s.field->KeepPlaying();
        s.field->GameStep();
        s.app->ItsSoundPlayer->PlayQueue();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_GameTick);

// One tick at the title: the same frame drawn again, found unchanged and
// not put on the screen.
void BM_TitleTick(benchmark::State& state) {
    if (!title) title = std::make_unique<Setup>(false);
    const long before = AllocationCount();
    for (auto _ : state) {
        title->field->GameStep();
        title->app->ItsSoundPlayer->PlayQueue();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_TitleTick);

void BM_PaintOffscreen(benchmark::State& state) {
    Setup& s = Field();
    const long before = AllocationCount();
    for (auto _ : state) {
        s.field->PaintOffscreen();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_PaintOffscreen);

// The field in a window of its own, as the main window holds it.
class FieldWindow : public fw::Window {
public:
    fw::Ref<BenchField> field = fw::New<BenchField>();

protected:
    void Layout() override {
        SetWidth(350);
        SetHeight(350);
        SetMenuBarVisible(false);
    }
    void CreateControls() override {
        field->SetWidth(350);
        field->SetHeight(350);
        field->Created = [f = field.get()] { f->CreateOffscreen(8, true); };
        AddControl(field, "TheGameField");
    }
};

fw::Ref<FieldWindow> window;

// One frame on the screen: the field's repaint and its flush to the window
// system, what the main window's UpdateNow costs after each step.
void BM_FrameOnScreen(benchmark::State& state) {
    if (!window) window = [] {
        // Windows open once their application has; this one needs none.
        const fw::Ref<fw::Application> app = fw::Application::Current();
        fw::Application::SetCurrent(nullptr);
        auto w = fw::New<FieldWindow>();
        w->Construct();
        w->Show();
        fw::Application::SetCurrent(app);
        for (int i = 0; i < 50; ++i) {  // mapped and exposed
            fw::EventLoop::ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return w;
    }();
    for (auto _ : state) {
        window->field->Refresh();
        window->UpdateNow();
    }
}
BENCHMARK(BM_FrameOnScreen);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static int qtArgc = 1;
    static char name[] = "bench_GameBench";
    static char* qtArgv[] = {name, nullptr};
    fw::EventLoop::Init(qtArgc, qtArgv);
    fw::SeedRnd(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (window) {
        window->Close();  // the framework holds an open window too; a closed one goes on the next events
        window = nullptr;
        fw::EventLoop::ProcessPending();
    }
    title.reset();
    playing.reset();
    fw::Application::SetCurrent(nullptr);
    ReleaseCachedSounds();
    return 0;
}
