#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Types.h"

namespace fw {

// One way to the sound server or card, used by the audio thread alone.
// After Open it takes no samples until Resume; Rest stops it taking them
// again without giving up the connection, so the next Resume is heard at
// once. The mixer is AudioSystem::Fill, called on the audio thread or on
// the library's own.
class AudioOutput {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~AudioOutput() = default;

    // False with the reason in `why` when nothing can be opened. `wakeFd`
    // is an eventfd that becoming readable ends a WaitUntil early.
    virtual bool Open(int wakeFd, String& why) = 0;
    // Starts taking samples: the mixer's next samples are the next heard.
    // False with the reason in `why` when the output has gone.
    virtual bool Resume(String& why) = 0;
    // Stops taking samples; nothing goes to the server until Resume.
    virtual void Rest() = 0;
    // False once the server or the device has gone away.
    virtual bool Alive() = 0;
    // True once a server was found there but did not answer in time
    // (stopped, hung): anything else tried against it would wait as well.
    virtual bool Unanswered() const { return false; }
    // True when what it plays is never heard (SDL's dummy driver).
    virtual bool Silent() const { return false; }
    // Runs the output's own events until the deadline or a wake.
    virtual void WaitUntil(Clock::time_point deadline) = 0;

    // Waits on the wake eventfd alone until the deadline, and drains it.
    static void WaitForWake(int wakeFd, Clock::time_point deadline);
    // Reads a pending wake, if any.
    static void DrainWake(int wakeFd);
};

}  // namespace fw
