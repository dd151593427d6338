#include "SdlOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "AudioSystem.h"

namespace fw {
namespace {

// How often an open device is asked whether it is still there.
constexpr auto kCheckEvery = std::chrono::seconds(1);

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

void MixCallback(void*, Uint8* stream, int length) {
    AudioSystem::Fill(reinterpret_cast<std::int16_t*>(stream), std::size_t(length) / sizeof(std::int16_t));
}

}  // namespace

std::mutex& SdlOutput::HintLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: used until exit
    return *lock;
}

SdlOutput::~SdlOutput() {
    CloseDevice();
    if (initialised_) {
        std::lock_guard<std::mutex> hints(HintLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) of this thread
}

bool SdlOutput::Open(int wakeFd, String& why) {
    wakeFd_ = wakeFd;
    QuietAlsa();
    {
        std::lock_guard<std::mutex> hints(HintLock());
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!initialised_) {
        why = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    silent_ = driver && std::strcmp(driver, "dummy") == 0;
    // A device that opens now tells that there is one; it rests until a
    // sound comes.
    if (!OpenDevice(why)) return false;
    CloseDevice();
    return true;
}

bool SdlOutput::OpenDevice(String& why) {
    SDL_AudioSpec want{};
    want.freq = AudioSystem::SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // a small buffer keeps a sound's start within one game tick
    want.callback = MixCallback;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts
    if (device_ == 0) {
        why = SDL_GetError();
        return false;
    }
    return true;
}

void SdlOutput::CloseDevice() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlOutput::Resume(String& why) {
    if (device_ == 0 && !OpenDevice(why)) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlOutput::Rest() { CloseDevice(); }

bool SdlOutput::Alive() { return device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED; }

void SdlOutput::WaitUntil(Clock::time_point deadline) {
    if (device_ != 0) deadline = std::min(deadline, Clock::now() + kCheckEvery);
    WaitForWake(wakeFd_, deadline);
}

}  // namespace fw
