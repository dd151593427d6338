#pragma once

#include "Types.h"

namespace fw {

// The process's one audio output, opened on first use (44.1 kHz, 512-frame
// buffer). When no device opens, SDL's dummy driver is used and one line on
// stderr says so.
class AudioSystem {
public:
    static constexpr Int32 Channels = 32;  // a tick's 16 sounds, the idle sound, room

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
};

}  // namespace fw
