#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ref.h"
#include "Types.h"

namespace fw {

// A decoded WAV sound. Play() starts it at once and returns; plays overlap,
// and playing a sound that still plays starts a second copy. A play with no
// free mixer channel is dropped. Without an audio device the game runs silent.
class Sound {
public:
    // nil for a missing file, a folder, or a file that is no (complete) WAV.
    static Ref<Sound> Load(const String& path);

    // Samples in the output's format (AudioSystem).
    explicit Sound(std::vector<std::int16_t> samples);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // 0 (silent) to 100 (full); applied to the channel of each later play,
    // so copies already playing keep their volume.
    Int32 Volume() const { return volume_; }
    void SetVolume(Int32 volume);

    // The mixer channel the play started on, or -1 when it was dropped
    // (AudioSystem::StartPlay says when).
    Int32 Play();
    // Stops every copy of this sound still playing.
    void Stop();

    // The mixer volume (0..128) of a volume (0..100), clamped.
    static Int32 MixerVolume(Int32 volume);

private:
    std::vector<std::int16_t> samples_;
    std::size_t audible_;  // a silent sound needs no output
    Int32 volume_ = 100;
};

}  // namespace fw
