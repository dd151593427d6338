/*
 * Checks the clock and random source: the real clock never runs backwards, Rnd stays in [0, 1) and
 * repeats after the same seed, SetRndSource overrides Rnd until cleared with nullptr, and virtual
 * time reads only what the test sets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Clock.h"
#include "VirtualTimeTest.h"

namespace {

TEST(ClockTest, RealClockIsMonotonic) {
    // The real clock can only be read while virtual time is off.
    ASSERT_FALSE(fw::VirtualTime::IsEnabled());
    double previous = fw::Microseconds();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 1000; ++i) {
        const double now = fw::Microseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(ClockTest, RndStaysInRangeAndSeedRepeats) {
    fw::SeedRnd(7);
    std::vector<double> first;
    for (int i = 0; i < 10000; ++i) {
        const double r = fw::Rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        first.push_back(r);
    }
    fw::SeedRnd(7);
    for (double r : first) ASSERT_EQ(fw::Rnd(), r);
    // roughly uniform: each tenth gets a fair share
    std::vector<int> buckets(10);
    // r is below 1, so r * 10 truncates to a bucket from 0 to 9.
    for (double r : first) ++buckets[static_cast<size_t>(r * 10)];
    // 10000 draws give 1000 per bucket on average, allowed to stray by 150.
    for (int b : buckets) EXPECT_NEAR(b, 1000, 150);
}

TEST(ClockTest, RndSourceOverridesUntilCleared) {
    fw::SetRndSource([] { return 0.999; });
    EXPECT_EQ(fw::Rnd(), 0.999);
    fw::SetRndSource(nullptr);
    EXPECT_LT(fw::Rnd(), 1.0);
}

class VirtualClockTest : public VirtualTimeTest {};

TEST_F(VirtualClockTest, ReadsOnlyWhatTheTestSets) {
    EXPECT_EQ(fw::Microseconds(), 0);
    fw::VirtualTime::Advance(1500);
    EXPECT_EQ(fw::Microseconds(), 1500);
    fw::VirtualTime::AdvanceMs(2);
    EXPECT_EQ(fw::Microseconds(), 3500);
    fw::VirtualTime::Set(100);
    EXPECT_EQ(fw::Microseconds(), 100);
    fw::VirtualTime::Advance(-5);  // never backwards through Advance
    EXPECT_EQ(fw::Microseconds(), 100);
    fw::VirtualTime::Enable(42);
    EXPECT_EQ(fw::Microseconds(), 42);
}

}  // namespace
