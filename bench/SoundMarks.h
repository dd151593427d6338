#pragma once
// The marker tones of the sound-delay bench (SoundGame, SoundProbe): each
// audible effect is played as a tone of the same length, in one of eight
// pitches taken in turn, so that every play can be told apart at the sink
// even when several overlap.

#include <cmath>
#include <cstdint>

namespace soundmarks {

constexpr int Rate = 44100;
constexpr int Codes = 8;
constexpr double Amplitude = 12000.0;

inline double Frequency(int code) { return 1000.0 + 900.0 * code; }

inline std::int16_t Sample(int code, long frame) {
    return static_cast<std::int16_t>(
        std::lround(Amplitude * std::sin(2.0 * M_PI * Frequency(code) * static_cast<double>(frame) / Rate)));
}

}  // namespace soundmarks
