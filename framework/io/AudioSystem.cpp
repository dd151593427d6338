#include "AudioSystem.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "AudioOutput.h"
#include "OutputStep.h"
#include "PulseOutput.h"
#include "SdlOutput.h"

namespace fw {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds the output goes on taking samples after the last audible one. A
// game's sounds come closer together than this, so in play the output never
// rests; at the title it soon does.
constexpr double kRestAfter = 5.0;
// How long the end of the program waits for the audio thread.
constexpr auto kShutdownLimit = std::chrono::milliseconds(500);

struct Channel {
    const std::vector<std::int16_t>* samples = nullptr;  // nil when free
    std::size_t next = 0;                                // index of the next sample
    std::size_t audible = 0;                             // samples up to the last one heard
    Int32 volume = AudioSystem::MaxVolume;
};

// One run of the audio thread, from Open to Shutdown. The thread keeps its
// own reference: a thread stuck in the sound library past Shutdown's wait
// is let go, and closes its eventfd when it ends.
struct Run {
    explicit Run(int fd) : wakeFd(fd) {}
    ~Run() { ::close(wakeFd); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const int wakeFd;                  // a play or the end wakes the thread through it
    std::atomic<bool> ending = false;  // Shutdown: the thread ends
    bool done = false;                 // the thread has ended
};

// Shared by the game's thread and the audio thread (and the library's own
// mixing thread), all under `lock`. Only the audio thread touches the output.
struct AudioState {
    std::mutex lock;
    std::condition_variable settledWake;  // IsSilent waits for the first open
    std::condition_variable doneWake;     // Shutdown waits for the thread's end
    std::thread thread;
    std::shared_ptr<Run> run;  // nil without a thread
    bool open = false;         // between Open and Shutdown
    bool settled = false;      // the first open has succeeded or failed
    bool silent = false;
    bool running = false;  // the output takes samples
    bool held = false;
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
    if (s.run) (void)::write(s.run->wakeFd, &one, sizeof one);
}

// The first output that opens: the sound server's, else SDL's; the reason
// names both. A server that is there but does not answer would hold SDL's
// pulse driver (and ALSA's pulse plugin) without a limit, so then nothing
// else is tried.
std::unique_ptr<AudioOutput> OpenOutput(const AudioSystem::OutputMaker& maker, const Run& run, String& why) {
    const int wakeFd = run.wakeFd;
    if (maker) {
        std::unique_ptr<AudioOutput> output = maker();
        if (output && output->Open(wakeFd, why)) return output;
        return nullptr;
    }
    String serverWhy;
    if (PulseOutput::Wanted()) {
        auto pulse = std::make_unique<PulseOutput>();
        if (pulse->Open(wakeFd, serverWhy)) return pulse;
        if (pulse->Unanswered()) {
            why = "the sound server does not answer";
            return nullptr;
        }
        if (run.ending) return nullptr;
    }
    auto sdl = std::make_unique<SdlOutput>();
    if (sdl->Open(wakeFd, why)) return sdl;
    if (!serverWhy.empty()) why = "no sound server (" + serverWhy + ") and no audio device (" + why + ")";
    else why = "no audio device (" + why + ")";
    return nullptr;
}

// The audio thread, the output's one owner: it decides each step under the
// lock (OutputStep) and carries it out without it, since the output's
// mixing takes the lock.
void RunOutput(std::shared_ptr<Run> run) {
    AudioState& s = State();
    pthread_setname_np(pthread_self(), "AudioOutput");
    {
        // The mixing runs here: on a busy machine it must not wait its turn
        // behind every other process, or sounds break up. SDL raises the
        // thread as far as it is allowed (directly, else through rtkit).
        std::lock_guard<std::mutex> hints(SdlOutput::HintLock());
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    }
    using Phase = OutputStep::Phase;
    using Action = OutputStep::Action;
    Phase phase = Phase::None;
    std::unique_lock<std::mutex> lock(s.lock);
    const AudioSystem::OutputMaker maker = s.maker;
    lock.unlock();

    std::unique_ptr<AudioOutput> output;
    // Told once until an output works again: a line per sound would flood.
    bool told = false;
    // Sounds that found no output go with it: heard later, they would come
    // late.
    bool dropPlays = false;
    auto goSilent = [&](const String& line) {
        // An output given up because the program ends is no news.
        if (!told && !run->ending) std::fprintf(stderr, "zorvelo: %s; running without sound\n", line.c_str());
        told = true;
        output.reset();
        phase = Phase::None;
        dropPlays = true;
    };
    auto open = [&] {
        String why;
        output = OpenOutput(maker, *run, why);
        if (output) {
            told = false;
            phase = Phase::Resting;
        } else {
            goSilent(why);
        }
    };

    open();
    lock.lock();
    // A thread let go by Shutdown leaves the state to the next run.
    auto current = [&] { return s.run == run; };
    if (current()) {
        if (std::exchange(dropPlays, false)) s.channels = {};
        s.silent = !output || output->Silent();
        s.settled = true;
        s.settledWake.notify_all();
    }

    while (!run->ending) {
        // Invariant: every step ends here, and the channels are read again
        // under the lock before the thread waits. A sound played while the
        // lock was free is seen now, whatever phase the step left, so a
        // wake it did not send (the output was running then) is never lost.
        const bool heard = AnyAudible(s);
        const Clock::time_point restAt =
            s.lastAudible + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.restAfter));
        lock.unlock();
        const bool alive = output && output->Alive();
        const OutputStep step = OutputStep::Next(phase, alive, heard, Clock::now(), restAt);
        String why;
        switch (step.action) {
        case Action::Drop:
            goSilent(output->Unanswered() ? "the sound server does not answer" : "the sound output went away");
            break;
        case Action::Open:
            open();
            break;
        case Action::Resume:
            if (output->Resume(why)) phase = Phase::Running;
            else goSilent("the sound output went away (" + why + ")");
            break;
        case Action::Rest:
            output->Rest();
            phase = Phase::Resting;
            break;
        case Action::Wait:
            if (output) output->WaitUntil(step.until);
            else AudioOutput::WaitForWake(run->wakeFd, step.until);
            break;
        }
        lock.lock();
        if (!current()) break;
        s.running = phase == Phase::Running;
        if (std::exchange(dropPlays, false)) s.channels = {};
    }
    if (current()) s.running = false;
    lock.unlock();
    output.reset();
    lock.lock();
    run->done = true;
    s.doneWake.notify_all();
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
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        // Without a way to wake it, the thread could neither hear a sound
        // nor end.
        std::fprintf(stderr, "zorvelo: cannot start the sound thread (%s); running without sound\n",
                     std::strerror(errno));
        s.settled = s.silent = true;
        return;
    }
    s.run = std::make_shared<Run>(wakeFd);
    s.thread = std::thread(RunOutput, s.run);
}

bool AudioSystem::IsOpen() { return State().open; }

bool AudioSystem::Ending() {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return !s.run || s.run->ending;
}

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
        const std::shared_ptr<Run> run = s.run;
        run->ending = true;
        Wake(s);
        // A thread held inside the sound library (a server that stopped
        // answering) must not hold the end of the program.
        if (s.doneWake.wait_for(lock, kShutdownLimit, [&] { return run->done; })) {
            lock.unlock();
            s.thread.join();
            lock.lock();
        } else {
            s.thread.detach();
        }
    }
    s.run.reset();
    s.open = s.settled = s.silent = s.running = s.held = false;
    s.restAfter = kRestAfter;
    s.channels = {};
}

std::size_t AudioSystem::AudibleLength(const std::vector<std::int16_t>& samples) {
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t v) { return v != 0; });
    return std::size_t(samples.rend() - last);
}

Int32 AudioSystem::StartPlay(const std::vector<std::int16_t>& samples, std::size_t audible, Int32 mixerVolume) {
    AudioState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.run) return -1;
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
