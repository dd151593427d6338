#include "AudioSystem.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "AudioOutput.h"
#include "PulseOutput.h"
#include "SdlOutput.h"

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds the output goes on taking samples after the last audible one. A
// game's sounds come closer together than this, so in play the output never
// rests; at the title it soon does.
constexpr double kRestAfter = 5.0;

struct Channel {
    const std::vector<std::int16_t>* samples = nullptr;  // nil when free
    std::size_t next = 0;                                // index of the next sample
    std::size_t audible = 0;                             // samples up to the last one heard
    Int32 volume = AudioSystem::MaxVolume;
};

// Shared by the game's thread and the audio thread (and the library's own
// mixing thread), all under `lock`. Only the audio thread touches the output.
struct AudioState {
    std::mutex lock;
    std::condition_variable settledWake;  // IsSilent waits for the first open
    std::thread thread;
    int wakeFd = -1;        // the audio thread's: a play or the end wakes it
    bool open = false;      // between Open and Shutdown
    bool settled = false;   // the first open has succeeded or failed
    bool silent = false;
    bool running = false;   // the output takes samples
    bool held = false;
    bool ending = false;    // Shutdown: the audio thread ends
    double restAfter = kRestAfter;
    AudioSystem::OutputMaker maker;
    Clock::time_point lastAudible{};
    std::array<Channel, AudioSystem::Channels> channels;
};

// Never destroyed: a library's mixing thread may still ask while statics go
// at exit.
AudioState& State() {
    static AudioState* state = new AudioState;
    return *state;
}

bool Audible(const Channel& c) { return c.samples && c.volume > 0 && c.next < c.audible; }

bool AnyAudible(const AudioState& s) { return std::any_of(s.channels.begin(), s.channels.end(), Audible); }

// Once nothing audible is left, the silent rests of the plays go too: a
// channel in use always means something to hear.
void DropSilentRests(AudioState& s) {
    if (!AnyAudible(s))
        for (Channel& c : s.channels) c.samples = nullptr;
}

// The sum of every playing channel, each scaled by its volume, clipped to 16
// bits.
void MixSamples(AudioState& s, std::int16_t* out, std::size_t count) {
    constexpr std::size_t kBlock = 1024;  // one buffer of the output
    std::array<std::int32_t, kBlock> sums;
    const bool heard = AnyAudible(s);
    for (std::size_t done = 0; done < count; done += kBlock) {
        const std::size_t size = std::min(kBlock, count - done);
        std::fill(sums.begin(), sums.begin() + std::ptrdiff_t(size), 0);
        for (Channel& c : s.channels) {
            if (!c.samples) continue;
            const std::int16_t* in = c.samples->data() + c.next;
            const std::size_t n = std::min(size, c.samples->size() - c.next);
            const std::int32_t volume = c.volume;
            for (std::size_t i = 0; i < n; ++i) sums[i] += in[i] * volume;
            c.next += n;
            if (c.next >= c.samples->size()) c.samples = nullptr;
        }
        for (std::size_t i = 0; i < size; ++i)
            out[done + i] = std::int16_t(std::clamp(sums[i] / AudioSystem::MaxVolume, -32768, 32767));
    }
    if (heard) s.lastAudible = Clock::now();
    DropSilentRests(s);
}

void Wake(const AudioState& s) {
    const std::uint64_t one = 1;
    if (s.wakeFd >= 0) (void)::write(s.wakeFd, &one, sizeof one);
}

// The first output that opens: the sound server's, else SDL's. The reason
// is the last one's.
std::unique_ptr<AudioOutput> OpenOutput(const AudioSystem::OutputMaker& maker, int wakeFd, String& why) {
    std::unique_ptr<AudioOutput> output;
    if (maker) {
        output = maker();
    } else if (PulseOutput::Wanted()) {
        output = std::make_unique<PulseOutput>();
        if (output->Open(wakeFd, why)) return output;
        output = std::make_unique<SdlOutput>();
    } else {
        output = std::make_unique<SdlOutput>();
    }
    if (output && output->Open(wakeFd, why)) return output;
    return nullptr;
}

// The audio thread, the output's one owner. Its output is in one of three
// phases: none (not opened, or gone), resting, running. A sound heard
// while there is none opens one; while resting it resumes it; once nothing
// has been heard for restAfter seconds, a running output rests. The output
// is called without the lock: its mixing takes it.
void RunOutput() {
    AudioState& s = State();
    pthread_setname_np(pthread_self(), "AudioOutput");
    enum class Phase { None, Resting, Running };
    Phase phase = Phase::None;
    std::unique_lock<std::mutex> lock(s.lock);
    const AudioSystem::OutputMaker maker = s.maker;
    const int wakeFd = s.wakeFd;
    lock.unlock();

    // Told once until an output works again: a line per sound would flood.
    bool told = false;
    auto goSilent = [&](const String& line) {
        if (!told) std::fprintf(stderr, "zorvelo: %s; running without sound\n", line.c_str());
        told = true;
        phase = Phase::None;
        lock.lock();
        for (Channel& c : s.channels) c.samples = nullptr;
        s.running = false;
        lock.unlock();
    };
    auto setRunning = [&](bool running) {
        phase = running ? Phase::Running : Phase::Resting;
        lock.lock();
        s.running = running;
        lock.unlock();
    };

    String why;
    std::unique_ptr<AudioOutput> output = OpenOutput(maker, wakeFd, why);
    if (output) phase = Phase::Resting;
    else goSilent("no audio device (" + why + ")");
    lock.lock();
    s.silent = !output || output->Silent();
    s.settled = true;
    s.settledWake.notify_all();

    while (!s.ending) {
        const bool audible = AnyAudible(s);
        const Clock::time_point restAt =
            s.lastAudible + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.restAfter));
        lock.unlock();
        Clock::time_point deadline = Clock::time_point::max();
        if (output && !output->Alive()) {
            output.reset();
            goSilent("the sound output went away");
        } else if (audible && phase != Phase::Running) {
            if (!output) {
                output = OpenOutput(maker, wakeFd, why);
                if (output) told = false;
                else goSilent("no audio device (" + why + ")");
            }
            if (output && output->Resume()) {
                setRunning(true);
            } else if (output) {
                output.reset();
                goSilent("the sound output went away");
            }
            lock.lock();
            continue;  // what to wait for is looked at again
        } else if (phase == Phase::Running) {
            if (!audible && Clock::now() >= restAt) {
                setRunning(false);  // first, so that a sound played meanwhile wakes the thread
                output->Rest();
                lock.lock();
                continue;
            } else {
                deadline = audible ? Clock::now() + std::chrono::seconds(1) : restAt;
            }
        }
        if (output) output->WaitUntil(deadline);
        else AudioOutput::WaitForWake(wakeFd, deadline);
        lock.lock();
    }
    s.running = false;
    lock.unlock();
    output.reset();
}

void ShutdownAtExit() { AudioSystem::Shutdown(); }

}  // namespace

void AudioSystem::Open() {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.open) return;
    static const bool atExit = std::atexit(ShutdownAtExit) == 0;
    (void)atExit;
    // SDL would catch SIGINT/SIGTERM for quit events that nothing reads,
    // leaving the game unkillable by an ordinary kill or a logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.open = true;
    s.thread = std::thread(RunOutput);
}

bool AudioSystem::IsOpen() { return State().open; }

bool AudioSystem::IsSilent() {
    AudioState& s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    if (!s.open) return false;
    s.settledWake.wait(lock, [&] { return s.settled; });
    return s.silent;
}

bool AudioSystem::IsOutputRunning() {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

Int32 AudioSystem::ChannelVolume(Int32 channel) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open || channel < 0 || channel >= Channels) return -1;
    return s.channels[std::size_t(channel)].volume;
}

Int32 AudioSystem::PlayingCount() {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return Int32(std::count_if(s.channels.begin(), s.channels.end(), [](const Channel& c) { return c.samples; }));
}

void AudioSystem::Shutdown() {
    AudioState& s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    if (s.thread.joinable()) {
        s.ending = true;
        Wake(s);
        lock.unlock();
        s.thread.join();
        lock.lock();
    }
    if (s.wakeFd >= 0) ::close(s.wakeFd);
    s.wakeFd = -1;
    s.open = s.settled = s.silent = s.running = s.held = s.ending = false;
    s.restAfter = kRestAfter;
    s.channels = {};
}

bool AudioSystem::DecodeWav(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples) {
    std::lock_guard<std::mutex> hints(SdlOutput::HintLock());
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return false;
    SDL_AudioSpec spec{};
    Uint8* loaded = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &loaded, &length)) return false;
    const std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> data(loaded, SDL_FreeWAV);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, SampleRate) < 0) return false;
    std::vector<Uint8> buffer(std::size_t(length) * std::size_t(std::max(cvt.len_mult, 1)));
    std::memcpy(buffer.data(), data.get(), length);
    cvt.buf = buffer.data();
    cvt.len = int(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
    const std::size_t converted = cvt.needed ? std::size_t(cvt.len_cvt) : length;
    samples.resize(converted / sizeof(std::int16_t));
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
    return !samples.empty();
}

std::size_t AudioSystem::AudibleLength(const std::vector<std::int16_t>& samples) {
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t v) { return v != 0; });
    return std::size_t(samples.rend() - last);
}

Int32 AudioSystem::StartPlay(const std::vector<std::int16_t>& samples, std::size_t audible, Int32 mixerVolume) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return -1;
    Channel play{&samples, 0, std::min(audible, samples.size()), std::clamp(mixerVolume, 0, MaxVolume)};
    // Silence alone needs no output: it is over at once.
    if (!Audible(play) && !AnyAudible(s)) return -1;
    for (Int32 i = 0; i < Channels; ++i) {
        Channel& c = s.channels[std::size_t(i)];
        if (c.samples) continue;
        c = play;
        if (Audible(play)) {
            s.lastAudible = Clock::now();
            if (!s.running) Wake(s);
        }
        return i;
    }
    return -1;
}

void AudioSystem::StopPlays(const std::vector<std::int16_t>& samples) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (Channel& c : s.channels)
        if (c.samples == &samples) c.samples = nullptr;
    DropSilentRests(s);
}

void AudioSystem::Fill(std::int16_t* out, std::size_t count) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.held) std::memset(out, 0, count * sizeof(std::int16_t));
    else MixSamples(s, out, count);
}

void AudioSystem::Hold(bool held) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.held = held;
}

void AudioSystem::Mix(std::int16_t* out, std::size_t count) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    MixSamples(s, out, count);
}

void AudioSystem::SetRestAfter(double seconds) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.restAfter = seconds;
    Wake(s);
}

void AudioSystem::SetOutputMaker(OutputMaker maker) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.maker = std::move(maker);
}

}  // namespace fw
