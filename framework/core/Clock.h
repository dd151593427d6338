#pragma once

#include <cstdint>
#include <functional>

namespace fw {

// Microseconds since a fixed origin (the start of the process), monotonic.
// Under VirtualTime it reads the virtual clock instead.
double Microseconds();

// Uniform random number in [0, 1). Seeded from the system at start.
double Rnd();
// Restarts the generator from a fixed seed (tests: reproducible runs).
void SeedRnd(std::uint32_t seed);
// Replaces the generator by a function (tests: chosen values); an empty
// function restores the generator.
void SetRndSource(std::function<double()> source);

// A manual clock for tests. While it is enabled, Microseconds() reads it and
// timers and threads are scheduled on it: nothing runs until the clock is
// advanced (or a loop under EventLoop runs out of Qt work and jumps to the
// next scheduled item).
//
// Two values are kept: the schedule time, which only moves forward and on
// which every timer and thread resumption is due, and the reading that
// Microseconds() returns, which is the schedule time plus an offset. Set()
// changes only the offset, like a stepped system clock: schedules keep their
// spacing while the reading jumps (forward or backward).
class VirtualTime {
public:
    // Starts virtual time with the reading startUs. Items scheduled on an
    // earlier virtual clock are dropped. Enable and Disable end every
    // running cooperative thread (each test starts without threads).
    static void Enable(double startUs = 0);
    // Back to the real clock; every item scheduled on the virtual clock is
    // dropped (its timer or thread no longer runs).
    static void Disable();
    static bool IsEnabled();

    // Moves the reading to us (even backwards); runs nothing.
    static void Set(double us);
    // Moves time forward by us, running every item that comes due, in time
    // order (ties in the order they were scheduled), each with the clock at
    // its due time, and delivering posted Qt events between them.
    static void Advance(double us);
    static void AdvanceMs(double ms) { Advance(ms * 1000.0); }
    // Runs due items in time order until done() is true (checked before each
    // item) or maxUs have passed. Returns done().
    static bool RunUntil(const std::function<bool()>& done, double maxUs);

    // Runs the next scheduled item at once, moving the clock to it; false
    // when nothing is scheduled. The event loops use this to auto-advance.
    static bool RunNext();
    // True when some timer or thread is scheduled on the virtual clock.
    static bool HasScheduled();
};

namespace detail {
// Virtual schedule used by Timer and Thread. A key identifies an entry.
struct VirtualKey {
    double due = 0;
    std::uint64_t seq = 0;
    bool valid = false;
};
double VirtualScheduleNow();
// Delivers pending Qt events: posted ones always, a full pass when full or
// when 10 ms of virtual time passed since the last full one.
void VirtualDeliverEvents(bool full);
VirtualKey VirtualSchedule(double due, std::function<void()> action);
void VirtualCancel(VirtualKey& key);
// Ends every cooperative thread (used when the clock is switched and when
// the application's run is over).
void AbandonThreads();
}  // namespace detail

}  // namespace fw
