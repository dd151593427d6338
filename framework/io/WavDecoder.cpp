/*
 * Parses WAV bytes with SDL and converts them to signed 16-bit stereo at the output rate, copying
 * the result into the caller's vector.
 */
#include "WavDecoder.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "AudioSystem.h"
#include "SdlOutput.h"

namespace fw {

bool WavDecoder::Decode(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples) {
    std::lock_guard<std::mutex> hints(SdlOutput::HintLock());
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return false;
    SDL_AudioSpec spec{};
    Uint8* loaded = nullptr;
    Uint32 length = 0;
    // Passing 1 lets SDL close rw; from here on the unique_ptr frees SDL's sample buffer on every
    // return.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &loaded, &length)) return false;
    const std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> data(loaded, SDL_FreeWAV);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, AudioSystem::SampleRate) < 0)
        return false;
    // SDL_ConvertAudio works in place and may need len_mult times the input length, so the buffer
    // is enlarged first; without conversion the loaded length is used as it is.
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

}  // namespace fw
