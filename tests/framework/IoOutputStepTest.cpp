/*
 * Tests OutputStep::Next, the audio thread's decision step, as a pure function without a thread.
 * It takes the output's phase, whether the output is alive, whether anything is heard, the current
 * time and the rest time. It returns an action, and for Wait a time to wake, where the largest
 * time_point means waiting until woken. A fixed kNow keeps every case independent of the real
 * clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "OutputStep.h"

using namespace fw;
using Phase = OutputStep::Phase;
using Action = OutputStep::Action;
using Clock = OutputStep::Clock;
using std::chrono::seconds;

namespace {

const Clock::time_point kNow = Clock::time_point() + std::chrono::hours(1);
const Clock::time_point kNever = Clock::time_point::max();

// restAt is when a quiet running output may rest; until is the expected wake time, checked only
// for Wait.
struct Case {
    const char* what;
    Phase phase;
    bool alive;
    bool heard;
    Clock::time_point restAt;
    Action action;
    Clock::time_point until;
};

}  // namespace

// Each decision of the audio thread, from the phase of its output and what
// is heard, without a thread.
TEST(IoOutputStepTest, EachPhaseAndWhatIsHeardDecideTheNextStep) {
    // A dead output is dropped before anything else. While running and quiet, the wait ends at the
    // sooner of one second and the rest time. With restAt at kNow + 3s the wake is kNow + 1s, and
    // with kNow + 300ms it is restAt itself.
    const Case cases[] = {
        {"nothing to hear, no output: sleep until woken", Phase::None, false, false, kNow, Action::Wait, kNever},
        {"a sound, no output: open one", Phase::None, false, true, kNow, Action::Open, kNever},
        {"a sound, resting: resume", Phase::Resting, true, true, kNow, Action::Resume, kNever},
        {"nothing to hear, resting: sleep until woken", Phase::Resting, true, false, kNow, Action::Wait, kNever},
        {"resting output gone: drop it", Phase::Resting, false, false, kNow, Action::Drop, kNever},
        {"resting output gone as a sound comes: drop it first", Phase::Resting, false, true, kNow, Action::Drop,
         kNever},
        {"running output gone: drop it", Phase::Running, false, true, kNow, Action::Drop, kNever},
        {"running, a sound: look again in a second", Phase::Running, true, true, kNow - seconds(9), Action::Wait,
         kNow + seconds(1)},
        {"running, quiet just before the rest time: wait for it", Phase::Running, true, false,
         kNow + std::chrono::milliseconds(300), Action::Wait, kNow + std::chrono::milliseconds(300)},
        {"running, quiet long before the rest time: look again in a second", Phase::Running, true, false,
         kNow + seconds(3), Action::Wait, kNow + seconds(1)},
        {"running, quiet at the rest time: rest", Phase::Running, true, false, kNow, Action::Rest, kNever},
        {"running, quiet past the rest time: rest", Phase::Running, true, false, kNow - seconds(1), Action::Rest,
         kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputStep step = OutputStep::Next(c.phase, c.alive, c.heard, kNow, c.restAt);
        EXPECT_EQ(step.action, c.action);
        // A wake time only means something for Wait, so other actions are not checked for it.
        if (step.action == Action::Wait) {
            EXPECT_EQ(step.until, c.until);
        }
    }
}
