/*
 * Provides the process clock, random numbers and a manual clock for tests. One global Virtual
 * record holds an ordered map of actions keyed by due time and sequence number; VirtualSchedule
 * adds to it and VirtualCancel removes from it. Advance, RunUntil and RunNext take due entries
 * through RunFirstDue, which moves the schedule time forward, and Qt events are delivered between
 * entries.
 */
#include "Clock.h"

#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QEvent>

#include "EventLoop.h"
#include "Thread.h"

namespace fw {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Set during static initialization, so real readings count from about the start of the process.
const SteadyClock::time_point kOrigin = SteadyClock::now();

std::mt19937_64& Generator() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
}
std::function<double()>& RndSource() {
    static std::function<double()> source;
    return source;
}

struct Virtual {
    bool enabled = false;
    // Far in the past, so the first VirtualDeliverEvents call always makes a full pass.
    double lastFullDelivery = -1e300;
    double schedule = 0;  // only moves forward
    double offset = 0;    // reading = schedule + offset
    // The map orders keys by (due, seq), so entries with equal due times run in the order they
    // were scheduled.
    std::uint64_t nextSeq = 1;
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> queue;
};
Virtual g_virtual;
inline Virtual& V() { return g_virtual; }

void RequireEventLoopSide(const char* what) {
    // A non-null current thread means a cooperative thread, which must never move the clock.
    if (Thread::Current())
        throw std::logic_error(std::string("fw::VirtualTime::") + what +
                               " called on a cooperative thread; only the event loop may move time");
}

// Full Qt event processing costs microseconds; posted events (paints,
// queued calls, deletions) are cheap. Between virtual items the posted ones
// go at once and the rest every 10 ms of virtual time.
constexpr double kFullDeliveryUs = 10000;

// Between entries, a full pass happens only once 10 ms of virtual time have passed.
void Deliver() { detail::VirtualDeliverEvents(false); }

// Runs the first entry due at or before limit. The clock moves to its due
// time (never backwards).
bool RunFirstDue(double limit) {
    Virtual& v = V();
    if (v.queue.empty()) return false;
    auto it = v.queue.begin();
    if (it->first.first > limit) return false;
    double due = it->first.first;
    // The action is moved out and its entry erased before it runs, so it may schedule or cancel
    // entries freely.
    std::function<void()> action = std::move(it->second);
    v.queue.erase(it);
    // An entry due before the current schedule runs without moving the clock back.
    if (due > v.schedule) v.schedule = due;
    action();
    return true;
}

}  // namespace

double Microseconds() {
    const Virtual& v = V();
    // Example: after Enable(5000), schedule 0 and offset 5000 read 5000; after Advance(200) the
    // reading is 5200.
    if (v.enabled) return v.schedule + v.offset;
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - kOrigin).count();
}

double Rnd() {
    if (RndSource()) return RndSource()();
    // 53 random bits scaled into [0, 1); never 1.0.
    return static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
}

// Has no effect while a source from SetRndSource is set, because Rnd checks the source first.
void SeedRnd(std::uint32_t seed) { Generator().seed(seed); }

void SetRndSource(std::function<double()> source) { RndSource() = std::move(source); }

void VirtualTime::Enable(double startUs) {
    RequireEventLoopSide("Enable");
    // The queue is cleared after the threads end, so entries they left behind are dropped too.
    detail::AbandonThreads();
    Virtual& v = V();
    v.queue.clear();
    v.enabled = true;
    v.schedule = 0;
    v.lastFullDelivery = -1e300;
    v.offset = startUs;
}

void VirtualTime::Disable() {
    RequireEventLoopSide("Disable");
    detail::AbandonThreads();
    Virtual& v = V();
    v.queue.clear();
    v.enabled = false;
    v.schedule = 0;
    v.offset = 0;
}

bool VirtualTime::IsEnabled() { return V().enabled; }

void VirtualTime::Set(double us) {
    Virtual& v = V();
    // Example: with schedule 3000, Set(1000) gives an offset of -2000.
    v.offset = us - v.schedule;
}

void VirtualTime::Advance(double us) {
    RequireEventLoopSide("Advance");
    Virtual& v = V();
    if (!v.enabled) throw std::logic_error("fw::VirtualTime::Advance: virtual time is not enabled");
    // A negative or zero amount still makes the full delivery passes.
    double target = v.schedule + (us > 0 ? us : 0);
    detail::VirtualDeliverEvents(true);
    while (RunFirstDue(target)) Deliver();
    // The clock ends at the target even when no entry was due there.
    if (v.schedule < target) v.schedule = target;
    detail::VirtualDeliverEvents(true);
}

bool VirtualTime::RunUntil(const std::function<bool()>& done, double maxUs) {
    RequireEventLoopSide("RunUntil");
    Virtual& v = V();
    if (!v.enabled) throw std::logic_error("fw::VirtualTime::RunUntil: virtual time is not enabled");
    double target = v.schedule + (maxUs > 0 ? maxUs : 0);
    detail::VirtualDeliverEvents(true);
    while (!done()) {
        // Nothing else is due before the target: the clock jumps there, and done() is checked one
        // last time.
        if (!RunFirstDue(target)) {
            if (v.schedule < target) v.schedule = target;
            detail::VirtualDeliverEvents(true);
            return done();
        }
        Deliver();
    }
    return true;
}

bool VirtualTime::RunNext() {
    RequireEventLoopSide("RunNext");
    Virtual& v = V();
    if (!v.enabled || v.queue.empty()) return false;
    // The limit is the first entry's own due time, so exactly one entry runs, however far ahead it
    // lies.
    return RunFirstDue(v.queue.begin()->first.first);
}

bool VirtualTime::HasScheduled() { return V().enabled && !V().queue.empty(); }

namespace detail {

void VirtualDeliverEvents(bool full) {
    // Without a Qt application, no events are delivered.
    if (!QCoreApplication::instance()) return;
    Virtual& v = V();
    // Example: last full pass at 25000; at 31000 only posted events go, at 35000 a full pass runs.
    // A schedule behind the last full pass also forces one.
    if (full || v.schedule - v.lastFullDelivery >= kFullDeliveryUs || v.schedule < v.lastFullDelivery) {
        v.lastFullDelivery = v.schedule;
        EventLoop::ProcessPending();
        return;
    }
    QCoreApplication::sendPostedEvents();
    // Deferred deletions need their own call, because the plain call leaves them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double VirtualScheduleNow() { return V().schedule; }

VirtualKey VirtualSchedule(double due, std::function<void()> action) {
    Virtual& v = V();
    // The key keeps due and seq so that VirtualCancel can erase exactly this entry.
    VirtualKey key{due, v.nextSeq++, true};
    v.queue.emplace(std::make_pair(key.due, key.seq), std::move(action));
    return key;
}

void VirtualCancel(VirtualKey& key) {
    // An invalid key does nothing; once cancelled, the key is marked invalid, so a second cancel
    // is a no-op.
    if (!key.valid) return;
    V().queue.erase(std::make_pair(key.due, key.seq));
    key.valid = false;
}

}  // namespace detail

}  // namespace fw
