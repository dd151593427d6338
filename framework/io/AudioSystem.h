#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

namespace fw {

// The process's one audio output (44.1 kHz, 16-bit stereo, 512-frame
// buffer) and its mixer: every play is a channel of its own, summed with its
// channel volume.
//
// A thread of its own opens and closes the output, so that the game never
// waits on the sound server or on SDL: the output is open only while there
// is something to hear, and closes a moment after the last audible sample.
// When no device opens, the game runs silent (one line on stderr) and no
// thread mixes anything.
class AudioSystem {
public:
    static constexpr Int32 Channels = 32;  // a tick's 16 sounds, the idle sound, room
    static constexpr Int32 MaxVolume = 128;
    static constexpr Int32 SampleRate = 44100;

    // Starts setting up the output in the background, once; returns at once.
    static void Open();
    // Between Open and Shutdown.
    static bool IsOpen();
    // True when nothing is heard: no device, or SDL's dummy driver, which a
    // user (or a test) may ask for. Waits until the set-up has finished.
    static bool IsSilent();
    // True while an output device is open.
    static bool IsOutputRunning();
    // The mixer volume (0..128) of a channel; -1 when there is no such channel.
    static Int32 ChannelVolume(Int32 channel);
    // Channels playing right now.
    static Int32 PlayingCount();
    // Stops all sounds, closes the output and ends its thread; call at the
    // end of the run, after the event loop (it also runs at exit). Sounds may
    // still be released afterwards.
    static void Shutdown();

    // Framework-internal, for Sound. Samples are interleaved stereo pairs in
    // the output's format; they must outlive their plays (StopPlays).
    // A WAV file's samples converted to the output's format; false when
    // they cannot be read.
    static bool DecodeWav(const void* bytes, std::size_t size, std::vector<std::int16_t>& samples);
    // How many samples up to and including the last one that is not zero.
    static std::size_t AudibleLength(const std::vector<std::int16_t>& samples);
    // Starts a play on the first free channel at the given mixer volume; the
    // channel, or -1 when it is dropped: no free channel, no device, or
    // nothing to hear (audible samples or volume) while nothing else plays.
    static Int32 StartPlay(const std::vector<std::int16_t>& samples, std::size_t audible, Int32 mixerVolume);
    // Ends every play of these samples.
    static void StopPlays(const std::vector<std::int16_t>& samples);

    // Tests: while held, the output takes no samples, so plays only advance
    // through Mix, which hands out the next count samples of the sum.
    static void Hold(bool held);
    static void Mix(std::int16_t* out, std::size_t count);
    // Tests: how long the output stays open after its last audible sample
    // (normally a second), until the next Shutdown.
    static void SetIdleClose(double seconds);
};

}  // namespace fw
