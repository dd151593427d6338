#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw {

// Turns a WAV file's bytes into the audio output's samples (interleaved
// 16-bit stereo at AudioSystem::SampleRate). Runs on the caller's thread and
// touches no device.
class WavDecoder {
public:
    // False when the bytes are not a WAV file SDL can read and convert.
    static bool Decode(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples);
};

}  // namespace fw
