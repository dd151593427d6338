#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Types.h"

namespace fw {

class AudioOutput;

// The process's one audio output (44.1 kHz, 16-bit stereo) and its mixer:
// every play is a channel of its own, summed with its channel volume.
//
// One thread of its own owns the output and makes every call to it, so that
// the game never waits on the sound server: the output is opened once and
// takes samples only while something is heard; a few seconds after the last
// audible sample it rests (no stream feeds the server) and the next sound
// wakes it at once. When no output opens, or the server goes away, the game
// runs silent with one line on stderr and tries again at the next audible
// sound. (Decoding WAV files is WavDecoder's, on the caller's thread.)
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
    // True while the output takes samples.
    static bool IsOutputRunning();
    // The mixer volume (0..128) of a channel; -1 when there is no such channel.
    static Int32 ChannelVolume(Int32 channel);
    // Channels playing right now.
    static Int32 PlayingCount();
    // Stops all sounds, closes the output and ends its thread; call at the
    // end of the run, after the event loop (it also runs at exit). A thread
    // held in the sound library is waited for half a second, then let go.
    // Sounds may still be released afterwards.
    static void Shutdown();

    // Framework-internal, for Sound. Samples are interleaved stereo pairs in
    // the output's format; they must outlive their plays (StopPlays).
    // How many samples up to and including the last one that is not zero.
    static std::size_t AudibleLength(const std::vector<std::int16_t>& samples);
    // Starts a play on the first free channel at the given mixer volume; the
    // channel, or -1 when it is dropped: no free channel, not open, or
    // nothing to hear (audible samples or volume) while nothing else plays.
    // Without an output the play wakes the audio thread to try for one, and
    // goes when none opens.
    static Int32 StartPlay(const std::vector<std::int16_t>& samples, std::size_t audible, Int32 mixerVolume);
    // Ends every play of these samples.
    static void StopPlays(const std::vector<std::int16_t>& samples);

    // For the outputs, while they wait on a server: Shutdown has begun, so
    // waiting any longer only holds the end of the program.
    static bool Ending();

    // The output's mixer: the next count samples of the sum, or silence
    // while held.
    static void Fill(std::int16_t* out, std::size_t count);

    // Tests: while held, the output takes no samples, so plays only advance
    // through Mix, which hands out the next count samples of the sum.
    static void Hold(bool held);
    static void Mix(std::int16_t* out, std::size_t count);
    // Tests: how long the output goes on taking samples after its last
    // audible one (normally a few seconds), until the next Shutdown.
    static void SetRestAfter(double seconds);
    // Tests: the outputs are made by this instead of the sound library's,
    // from the next Open on (nullptr puts the library's back).
    using OutputMaker = std::function<std::unique_ptr<AudioOutput>()>;
    static void SetOutputMaker(OutputMaker maker);
};

}  // namespace fw
