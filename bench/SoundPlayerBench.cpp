// The sound player runs on every game tick: its empty-queue path and a
// tick's worth of queued effects must cost next to nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Clock.h"
#include "Sound.h"
#include "SoundPlayer.h"

namespace {

fw::Ref<fw::Sound> LoadTinySound() {
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    const std::uint32_t dataBytes = 128;
    std::string w = "RIFF" + le(36 + dataBytes, 4) + "WAVE";
    w += "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2);
    w += "data" + le(dataBytes, 4) + std::string(dataBytes, '\0');
    char path[] = "/tmp/soundplayer-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    std::ofstream(path, std::ios::binary) << w;
    fw::Ref<fw::Sound> s = fw::Sound::Load(path);
    std::remove(path);
    return s;
}

// An empty queue with the idle sound not yet due: the common tick.
void BM_PlayQueueIdleNotDue(benchmark::State& state) {
    SoundPlayer player;
    player.SetSacrifice(LoadTinySound(), 5);
    player.PlayQueue();  // plays the idle sound once, so it is not due again soon
    for (auto _ : state) player.PlayQueue();
}
BENCHMARK(BM_PlayQueueIdleNotDue);

// A busy tick: `range` effects pushed with mixed priorities, then played.
void BM_PushAndPlayTick(benchmark::State& state) {
    SoundPlayer player;
    std::vector<fw::Ref<fw::Sound>> sounds;
    for (int i = 0; i < 16; ++i) sounds.push_back(LoadTinySound());
    const auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) player.PushQueue(sounds[i], static_cast<fw::Int32>(1 + (i * 7) % 9));
        player.PlayQueue();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(count));
}
BENCHMARK(BM_PushAndPlayTick)->Arg(1)->Arg(4)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
