#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

namespace fw {

// The process's one audio output, opened on first use (44.1 kHz, 16-bit
// stereo, 512-frame buffer), and its mixer: every play is a channel of its
// own, summed with its channel volume. When no device opens, SDL's dummy
// driver is used and one line on stderr says so.
class AudioSystem {
public:
    static constexpr Int32 Channels = 32;  // a tick's 16 sounds, the idle sound, room
    static constexpr Int32 MaxVolume = 128;
    static constexpr Int32 SampleRate = 44100;

    // Opens the output when needed; False only when even the dummy driver fails.
    static bool Open();
    static bool IsOpen();
    // True when running on the dummy driver (nothing is heard).
    static bool IsSilent();
    // The mixer volume (0..128) of a channel; -1 when there is no such channel.
    static Int32 ChannelVolume(Int32 channel);
    // Channels playing right now.
    static Int32 PlayingCount();
    // Stops all sounds and closes the output; call at the end of the run,
    // after the event loop. Sounds may still be released afterwards.
    static void Shutdown();

    // Framework-internal, for Sound. Samples are interleaved stereo pairs in
    // the output's format; they must outlive their plays (StopPlays).
    // A WAV file's samples converted to the output's format; false when
    // they cannot be read.
    static bool DecodeWav(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples);
    // Starts a play on the first free channel at the given mixer volume;
    // the channel, or -1 when none is free or the output is closed.
    static Int32 StartPlay(const std::vector<std::int16_t>& samples, Int32 mixerVolume);
    // Ends every play of these samples.
    static void StopPlays(const std::vector<std::int16_t>& samples);

    // Tests: while held, the output takes no samples, so plays only advance
    // through Mix, which hands out the next count samples of the sum.
    static void Hold(bool held);
    static void Mix(std::int16_t* out, std::size_t count);
};

}  // namespace fw
