#include "OutputStep.h"

#include <algorithm>

namespace fw {
namespace {

// How often a running output is asked whether it is still there: it can go
// away, or stop taking samples, without waking the thread.
constexpr auto kCheckWhileRunning = std::chrono::seconds(1);

}  // namespace

OutputStep OutputStep::Next(Phase phase, bool alive, bool heard, Clock::time_point now, Clock::time_point restAt) {
    if (phase != Phase::None && !alive) return {Action::Drop};
    if (heard && phase == Phase::None) return {Action::Open};
    if (heard && phase == Phase::Resting) return {Action::Resume};
    if (phase != Phase::Running) return {Action::Wait};
    if (!heard && now >= restAt) return {Action::Rest};
    return {Action::Wait, heard ? now + kCheckWhileRunning : std::min(restAt, now + kCheckWhileRunning)};
}

}  // namespace fw
