// A scripted game in real time through the game's own sound path, for
// scripts/bench-sound.sh: the field's ticks every 33 ms as the main window
// runs them (step, then the sound queue), with the real sound player and
// audio output, unsteered (a rebound about every 2 s), a new game two seconds
// after one ends. Each audible effect is played as a marker tone of its own
// length (SoundMarks.h); silent ones (the idle sound) as they are. Writes one
// line per audible play: "<CLOCK_MONOTONIC seconds> <code> <frames> <volume>".
//
// usage: sound_game SECONDS PLAYS_FILE
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Appl.h"
#include "Clock.h"
#include "EventLoop.h"
#include "GameField.h"
#include "Resources.h"
#include "Sound.h"
#include "SoundMarks.h"
#include "SoundPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string s(path, static_cast<size_t>(n));
    return s.substr(0, s.rfind('/'));
}

struct WavInfo {
    long frames = 0;  // at the output's rate
    bool audible = false;
};

// Length and audibility of one of the game's sound files (PCM WAV).
WavInfo ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string w((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u = [&](size_t at, int bytes) {
        unsigned long v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(w[at + static_cast<size_t>(i)]);
        return v;
    };
    WavInfo info;
    unsigned long channels = 1, rate = soundmarks::Rate, bits = 16;
    for (size_t at = 12; at + 8 <= w.size();) {
        const std::string id = w.substr(at, 4);
        const size_t size = u(at + 4, 4);
        if (id == "fmt " && at + 24 <= w.size()) {
            channels = u(at + 10, 2);
            rate = u(at + 12, 4);
            bits = u(at + 22, 2);
        } else if (id == "data") {
            const size_t end = std::min(w.size(), at + 8 + size);
            const size_t frameBytes = channels * bits / 8;
            if (frameBytes && rate) info.frames = static_cast<long>((end - at - 8) / frameBytes * soundmarks::Rate / rate);
            const char silent = bits == 8 ? static_cast<char>(0x80) : 0;
            for (size_t i = at + 8; i < end; ++i) info.audible |= w[i] != silent;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

// A marker tone as a sound of the game's own kind, loaded from a WAV file.
fw::Ref<fw::Sound> ToneSound(int code, long frames, const std::string& folder) {
    auto le = [](unsigned long v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    const unsigned long dataBytes = static_cast<unsigned long>(frames) * 2;
    std::string w = "RIFF" + le(36 + dataBytes, 4) + "WAVE";
    w += "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(soundmarks::Rate, 4) + le(soundmarks::Rate * 2, 4) + le(2, 2) +
         le(16, 2);
    w += "data" + le(dataBytes, 4);
    for (long i = 0; i < frames; ++i) w += le(static_cast<std::uint16_t>(soundmarks::Sample(code, i)), 2);
    const std::string path = folder + "/tone.wav";
    std::ofstream(path, std::ios::binary) << w;
    fw::Ref<fw::Sound> s = fw::Sound::Load(path);
    std::remove(path.c_str());
    return s;
}

// The game's sound player, playing marker tones in place of audible effects.
class MarkingPlayer : public SoundPlayer {
public:
    struct Marks {
        long frames = 0;
        std::vector<fw::Ref<fw::Sound>> tones;  // empty: a silent sound, played as it is
    };
    std::map<const fw::Sound*, Marks> marks;
    std::FILE* log = nullptr;
    int next = 0;

    void Play(const fw::Ref<fw::Sound>& sound) override {
        const auto it = marks.find(sound.get());
        if (!SoundEnable || it == marks.end() || it->second.tones.empty()) {
            SoundPlayer::Play(sound);
            return;
        }
        const int code = next++ % soundmarks::Codes;
        const double t = Now();
        SoundPlayer::Play(it->second.tones[static_cast<size_t>(code)]);
        std::fprintf(log, "%.6f %d %ld %d\n", t, code, it->second.frames, static_cast<int>(SoundVolume));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_game SECONDS PLAYS_FILE\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    std::FILE* log = std::fopen(argv[2], "w");
    if (!log) {
        std::perror(argv[2]);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fw::EventLoop::Init(argc, argv);
    fw::SeedRnd(1);

    auto app = fw::New<Appl>();
    fw::Application::SetCurrent(app);
    auto player = fw::New<MarkingPlayer>();
    player->log = log;
    app->ItsSoundPlayer = player;
    // As the application sets it up: the idle sound after half a second.
    player->SetSacrifice(SilenceSnd(), 5);

    char folder[] = "/tmp/sound-game-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string resources = ProgramFolder() + "/Resources/";
    const std::pair<fw::Ref<fw::Sound>, const char*> effects[] = {
        {BallSnd(), "BallSnd.wav"}, {EndSnd(), "EndSnd.wav"}, {GameTargetSnd(), "GameTargetSnd.wav"},
        {SilenceSnd(), "SilenceSnd.wav"}};
    for (const auto& [sound, file] : effects) {
        if (!sound) {
            std::fprintf(stderr, "sound_game: %s did not load from %s\n", file, resources.c_str());
            return 1;
        }
        const WavInfo info = ReadWav(resources + file);
        MarkingPlayer::Marks m;
        m.frames = info.frames;
        if (info.audible)
            for (int code = 0; code < soundmarks::Codes; ++code) m.tones.push_back(ToneSound(code, info.frames, folder));
        player->marks[sound.get()] = m;
    }
    ::rmdir(folder);

    auto field = fw::New<GameField>();
    field->SetWidth(350);
    field->SetHeight(350);
    field->Created = [f = field.get()] { f->CreateOffscreen(8, true); };
    field->Event_Open();

    const auto tick = std::chrono::microseconds(33333);
    const auto start = Clock::now();
    auto next = start;
    int readyTicks = 0;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        next += tick;
        std::this_thread::sleep_until(next);
        readyTicks = field->IsStartReady() ? readyTicks + 1 : 0;
        if (readyTicks == 60) field->GameStart();
        field->GameStep();
        player->PlayQueue();
        fw::EventLoop::ProcessPending();
    }
    std::fclose(log);
    player->log = nullptr;

    // As the game ends its run: the window, the sounds, then the output.
    field = nullptr;
    player->marks.clear();
    app->ItsSoundPlayer = nullptr;
    player = nullptr;
    fw::Application::SetCurrent(nullptr);
    app = nullptr;
    ReleaseCachedSounds();
    return 0;
}
