#include "AudioSystem.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kIdleClose = 1.0;  // seconds the output stays open after the last audible sample

struct Channel {
    const std::vector<std::int16_t>* samples = nullptr;  // nil when free
    std::size_t next = 0;                                // index of the next sample
    std::size_t audible = 0;                             // samples up to the last one heard
    Int32 volume = AudioSystem::MaxVolume;
};

// Shared by the game's thread, the output thread and SDL's mixing thread,
// all under `lock`. Only the output thread opens and closes SDL's audio.
struct AudioState {
    std::mutex lock;
    std::condition_variable wake;  // the output thread's, and IsSilent's
    std::thread output;
    bool open = false;      // between Open and Shutdown
    bool settled = false;   // the output thread has found a device or none
    bool silent = false;
    bool failed = false;    // no device opened: nothing is mixed
    bool running = false;   // a device is open
    bool held = false;
    bool ending = false;    // Shutdown: the output thread ends
    double idleClose = kIdleClose;
    std::uintptr_t generation = 0;  // of the device that mixes; the others get silence
    Clock::time_point lastAudible{};
    std::array<Channel, AudioSystem::Channels> channels;
};

// Never destroyed: SDL's audio thread may still mix while statics go at exit.
AudioState& State() {
    static AudioState* state = new AudioState;
    return *state;
}

// SDL keeps its hints in a list that initialising and ending its audio
// changes, and that reading a WAV file reads: the two never overlap.
std::mutex& HintLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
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

// SDL's audio thread. A device being closed may still ask once: it gets
// silence, so that it takes no samples from the device that follows it.
void MixCallback(void* generation, Uint8* stream, int length) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.held || reinterpret_cast<std::uintptr_t>(generation) != s.generation) {
        std::memset(stream, 0, std::size_t(length));
        return;
    }
    MixSamples(s, reinterpret_cast<std::int16_t*>(stream), std::size_t(length) / sizeof(std::int16_t));
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL's ALSA back end lets libasound print its own errors (eight lines when
// there is no sound card); the game says in one line that it runs silent.
void QuietAlsa() {
    static void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept for the whole run
    if (!library) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(IgnoreAlsaError);
}

// A new device, playing; the earlier ones no longer mix.
SDL_AudioDeviceID OpenDevice(std::unique_lock<std::mutex>& lock) {
    AudioState& s = State();
    const std::uintptr_t generation = ++s.generation;
    lock.unlock();
    SDL_AudioSpec want{};
    want.freq = AudioSystem::SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // a small buffer keeps a sound's start within one game tick
    want.callback = MixCallback;
    want.userdata = reinterpret_cast<void*>(generation);
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    lock.lock();
    return device;
}

// From here on nothing is heard: plays are dropped.
void GoSilent(AudioState& s) {
    std::fprintf(stderr, "zorvelo: no audio device (%s); running without sound\n", SDL_GetError());
    s.silent = s.failed = true;
    for (Channel& c : s.channels) c.samples = nullptr;
}

// Closing a device waits until its mixing thread ends, which waits until the
// sound server next asks for samples: up to a second with some servers. A
// sound played meanwhile opens a new device at once; the ones closing are
// waited for when the output thread ends.
class Closer {
public:
    // A future of std::async waits for its task when it goes.
    void WaitAll() { closing_.clear(); }
    bool Busy() {
        std::erase_if(closing_, [](const std::future<void>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        return !closing_.empty();
    }
    void Close(SDL_AudioDeviceID device) {
        Busy();
        closing_.push_back(std::async(std::launch::async, [device] {
            SDL_CloseAudioDevice(device);
            SDL_TLSCleanup();
        }));
    }

private:
    std::vector<std::future<void>> closing_;
};

// The output thread: sets up SDL's audio and finds the device, then opens
// the output while there is something to hear and closes it when there has
// been nothing for idleClose seconds. SDL's shutdown waits for its own
// threads (ALSA's device watcher up to 100 ms): it happens here, never on
// the game's thread, and Shutdown joins this thread.
void RunOutput() {
    AudioState& s = State();
    pthread_setname_np(pthread_self(), "AudioOutput");
    QuietAlsa();
    bool initialised = false;
    {
        std::lock_guard<std::mutex> hints(HintLock());
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    std::unique_lock<std::mutex> lock(s.lock);
    SDL_AudioDeviceID device = initialised ? OpenDevice(lock) : 0;
    if (device == 0) {
        GoSilent(s);
    } else {
        const char* driver = SDL_GetCurrentAudioDriver();
        s.silent = driver && std::strcmp(driver, "dummy") == 0;
        s.running = true;
        s.lastAudible = Clock::now();
    }
    s.settled = true;
    s.wake.notify_all();

    Closer closer;
    while (!s.ending && !s.failed) {
        if (device == 0) {
            s.wake.wait(lock, [&] { return s.ending || AnyAudible(s); });
            if (s.ending) break;
            device = OpenDevice(lock);
            if (device == 0 && closer.Busy()) {
                // Some drivers (SDL's dummy, a sound card without mixing)
                // open one device at a time.
                lock.unlock();
                closer.WaitAll();
                lock.lock();
                device = OpenDevice(lock);
            }
            if (device == 0) GoSilent(s);
            s.running = device != 0;
            continue;
        }
        const auto idle = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.idleClose));
        const Clock::time_point due = s.lastAudible + idle;
        if (!AnyAudible(s) && Clock::now() >= due) {
            ++s.generation;
            closer.Close(device);
            device = 0;
            s.running = false;
            continue;
        }
        s.wake.wait_until(lock, AnyAudible(s) ? Clock::now() + idle : due);
    }
    s.running = false;
    ++s.generation;
    lock.unlock();
    if (device != 0) closer.Close(device);
    closer.WaitAll();
    if (initialised) {
        std::lock_guard<std::mutex> hints(HintLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) of this thread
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
    s.open = true;
    s.output = std::thread(RunOutput);
}

bool AudioSystem::IsOpen() { return State().open; }

bool AudioSystem::IsSilent() {
    AudioState& s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    if (!s.open) return false;
    s.wake.wait(lock, [&] { return s.settled; });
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
    if (s.output.joinable()) {
        s.ending = true;
        s.wake.notify_all();
        lock.unlock();
        s.output.join();
        lock.lock();
    }
    s.open = s.settled = s.silent = s.failed = s.running = s.held = s.ending = false;
    s.idleClose = kIdleClose;
    s.channels = {};
}

bool AudioSystem::DecodeWav(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples) {
    std::lock_guard<std::mutex> hints(HintLock());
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
    if (!s.open || s.failed) return -1;
    Channel play{&samples, 0, std::min(audible, samples.size()), std::clamp(mixerVolume, 0, MaxVolume)};
    // Silence alone needs no output: it is over at once.
    if (!Audible(play) && !AnyAudible(s)) return -1;
    for (Int32 i = 0; i < Channels; ++i) {
        Channel& c = s.channels[std::size_t(i)];
        if (c.samples) continue;
        c = play;
        if (Audible(play)) {
            s.lastAudible = Clock::now();
            if (!s.running) s.wake.notify_all();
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

void AudioSystem::SetIdleClose(double seconds) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.idleClose = seconds;
    s.wake.notify_all();
}

}  // namespace fw
