#include "AudioSystem.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace fw {
namespace {

struct Channel {
    const std::vector<std::int16_t>* samples = nullptr;  // nil when free
    std::size_t next = 0;                                // index of the next sample
    Int32 volume = AudioSystem::MaxVolume;
};

struct AudioState {
    bool open = false;
    bool failed = false;  // even the dummy driver failed: do not retry every call
    bool silent = false;
    SDL_AudioDeviceID device = 0;
    // Changed on this thread only with the device locked; read by Mix.
    std::array<Channel, AudioSystem::Channels> channels;
};

// Never destroyed: SDL's audio thread may still mix while statics go at exit.
AudioState& State() {
    static AudioState* state = new AudioState;
    return *state;
}

// SDL's audio thread: the sum of every playing channel, each scaled by its
// volume, clipped to 16 bits. SDL holds the device's lock around it.
void MixSamples(std::int16_t* out, std::size_t count) {
    AudioState& s = State();
    constexpr std::size_t kBlock = 1024;  // one buffer of the output
    std::array<std::int32_t, kBlock> sums;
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
}

void Mix(void*, Uint8* stream, int length) {
    MixSamples(reinterpret_cast<std::int16_t*>(stream), std::size_t(length) / sizeof(std::int16_t));
}

bool TryOpen() {
    AudioState& s = State();
    // SDL would catch SIGINT/SIGTERM for quit events that nothing reads,
    // leaving the game unkillable by an ordinary kill or a logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = AudioSystem::SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // a small buffer keeps a sound's start within one game tick
    want.callback = Mix;
    SDL_AudioSpec have{};
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device's format
    if (s.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

}  // namespace

bool AudioSystem::Open() {
    AudioState& s = State();
    if (s.open) return true;
    if (s.failed) return false;
    bool ok = TryOpen();
    if (!ok) {
        // SDL does not fall back to its dummy driver by itself.
        std::fprintf(stderr, "zorvelo: no audio device (%s); running without sound\n", SDL_GetError());
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ok = TryOpen();
    }
    if (!ok) {
        s.failed = true;
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    s.silent = driver && std::strcmp(driver, "dummy") == 0;
    s.open = true;
    return true;
}

bool AudioSystem::IsOpen() { return State().open; }

bool AudioSystem::IsSilent() { return State().silent; }

Int32 AudioSystem::ChannelVolume(Int32 channel) {
    if (!State().open || channel < 0 || channel >= Channels) return -1;
    return State().channels[std::size_t(channel)].volume;
}

Int32 AudioSystem::PlayingCount() {
    AudioState& s = State();
    if (!s.open) return 0;
    SDL_LockAudioDevice(s.device);
    const auto n = std::count_if(s.channels.begin(), s.channels.end(), [](const Channel& c) { return c.samples; });
    SDL_UnlockAudioDevice(s.device);
    return Int32(n);
}

void AudioSystem::Shutdown() {
    AudioState& s = State();
    if (s.open) {
        SDL_CloseAudioDevice(s.device);  // waits for the audio thread
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    s = AudioState{};
}

bool AudioSystem::DecodeWav(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return false;
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) return false;
    SDL_AudioCVT cvt;
    bool ok = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, SampleRate) >= 0;
    if (ok) {
        std::vector<Uint8> buffer(std::size_t(length) * std::size_t(std::max(cvt.len_mult, 1)));
        std::memcpy(buffer.data(), data, length);
        cvt.buf = buffer.data();
        cvt.len = int(length);
        ok = !cvt.needed || SDL_ConvertAudio(&cvt) == 0;
        const std::size_t converted = cvt.needed ? std::size_t(cvt.len_cvt) : length;
        if (ok) {
            samples.resize(converted / sizeof(std::int16_t));
            std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
        }
    }
    SDL_FreeWAV(data);
    return ok && !samples.empty();
}

Int32 AudioSystem::StartPlay(const std::vector<std::int16_t>& samples, Int32 mixerVolume) {
    AudioState& s = State();
    if (!s.open) return -1;
    Int32 started = -1;
    SDL_LockAudioDevice(s.device);
    for (Int32 i = 0; i < Channels; ++i) {
        Channel& c = s.channels[std::size_t(i)];
        if (c.samples) continue;
        c.samples = &samples;
        c.next = 0;
        c.volume = std::clamp(mixerVolume, 0, MaxVolume);
        started = i;
        break;
    }
    SDL_UnlockAudioDevice(s.device);
    return started;
}

void AudioSystem::StopPlays(const std::vector<std::int16_t>& samples) {
    AudioState& s = State();
    if (!s.open) return;
    SDL_LockAudioDevice(s.device);
    for (Channel& c : s.channels)
        if (c.samples == &samples) c.samples = nullptr;
    SDL_UnlockAudioDevice(s.device);
}

void AudioSystem::Hold(bool held) {
    if (State().open) SDL_PauseAudioDevice(State().device, held ? 1 : 0);
}

void AudioSystem::Mix(std::int16_t* out, std::size_t count) {
    AudioState& s = State();
    if (!s.open) return;
    SDL_LockAudioDevice(s.device);
    MixSamples(out, count);
    SDL_UnlockAudioDevice(s.device);
}

}  // namespace fw
