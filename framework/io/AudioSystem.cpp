#include "AudioSystem.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>

namespace fw {
namespace {

struct AudioState {
    bool open = false;
    bool failed = false;  // even the dummy driver failed: do not retry every call
    bool silent = false;
};

AudioState& State() {
    static AudioState state;
    return state;
}

bool TryOpen() {
    // SDL would catch SIGINT/SIGTERM for quit events that nothing reads,
    // leaving the game unkillable by an ordinary kill or a logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // A small buffer keeps a sound's start within one game tick.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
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
    Mix_AllocateChannels(Channels);
    const char* driver = SDL_GetCurrentAudioDriver();
    s.silent = driver && std::strcmp(driver, "dummy") == 0;
    s.open = true;
    return true;
}

bool AudioSystem::IsOpen() { return State().open; }

bool AudioSystem::IsSilent() { return State().silent; }

Int32 AudioSystem::ChannelVolume(Int32 channel) {
    if (!State().open || channel < 0 || channel >= Mix_AllocateChannels(-1)) return -1;
    return Mix_Volume(channel, -1);
}

Int32 AudioSystem::PlayingCount() { return State().open ? Mix_Playing(-1) : 0; }

void AudioSystem::Shutdown() {
    AudioState& s = State();
    if (s.open) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    s = AudioState{};
}

}  // namespace fw
