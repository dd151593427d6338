#pragma once

#include <chrono>

namespace fw {

// The audio thread's next step, decided from what it knows at one moment:
// kept apart from the thread so that each decision can be tested alone.
//
// The output is in one of three phases: none (not opened, or gone), resting
// (open, taking no samples), running (taking samples). A sound heard while
// there is none opens one, while resting resumes it; a running output rests
// once nothing has been heard until the rest time.
struct OutputStep {
    using Clock = std::chrono::steady_clock;
    enum class Phase { None, Resting, Running };
    enum class Action {
        Wait,    // until `until`, or until woken
        Open,    // make an output (it starts resting)
        Resume,  // let it take samples
        Rest,    // stop it taking samples
        Drop,    // it has gone away: run silent
    };

    Action action = Action::Wait;
    Clock::time_point until = Clock::time_point::max();

    // `alive`: the output is still there (ignored in phase None); `heard`:
    // some channel still has audible samples; `restAt`: when a running
    // output may rest if nothing is heard by then.
    static OutputStep Next(Phase phase, bool alive, bool heard, Clock::time_point now, Clock::time_point restAt);
};

}  // namespace fw
