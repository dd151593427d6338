#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "Clock.h"
#include "RandomOrder.h"
#include "Thread.h"
#include "VirtualTimeTest.h"

namespace {

// Restores the real generator after each case.
class RandomOrderTest : public testing::Test {
protected:
    void TearDown() override { fw::SetRndSource(nullptr); }

    static std::vector<fw::Int32> Entries(RandomOrder& order, fw::Int32 n) {
        std::vector<fw::Int32> v;
        for (fw::Int32 i = 0; i < n; ++i) v.push_back(order.GetOrder(i));
        return v;
    }
};

// The index drawn from one Rnd value: the pass at position 0 of a 16-entry
// shuffle uses r; every later pass i gets a value that maps to itself (a
// no-op swap), so entry 0 ends up holding the drawn index.
TEST_F(RandomOrderTest, IndexIsFloorOfHundredfoldProductModuloSize) {
    const struct {
        double r;
        fw::Int32 index;
    } cases[] = {
        {0.999, 14},     // Floor(1598.4) = 1598, mod 16
        {0.5, 0},        // 800 mod 16
        {0.0, 0},
        {0.0624, 3},     // Floor(99.84) = 99: not Floor(r * 16), which is 0
        {0.123, 4},      // Floor(196.8) = 196
        {0.99999, 15},   // Floor(1599.98) = 1599
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r = " << c.r);
        RandomOrder order(16);
        int call = 0;
        fw::SetRndSource([&] {
            int pass = call++;
            return pass == 0 ? c.r : (pass + 0.5) / 1600.0;
        });
        std::vector<fw::Int32> before = Entries(order, 16);
        order.Shuffle();
        EXPECT_EQ(call, 16);
        std::vector<fw::Int32> expected = before;
        std::swap(expected[0], expected[static_cast<std::size_t>(c.index)]);
        EXPECT_EQ(Entries(order, 16), expected);
        // The source reads this pass's locals: the next pass's constructor
        // must not call it after they are gone.
        fw::SetRndSource(nullptr);
    }
}

// Every position draws its partner from all positions, not only from those
// not yet visited: a constant Rnd gives these arrangements.
TEST_F(RandomOrderTest, ConstructorFillsInOrderThenShuffles) {
    const struct {
        double r;
        fw::Int32 size;
        std::vector<fw::Int32> expected;
    } cases[] = {
        {0.5, 16, {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {0.999, 16, {14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 13}},
        {0.999, 3, {2, 0, 1}},  // Floor(299.7) = 299, mod 3 = 2
        {0.7, 1, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r = " << c.r << ", size " << c.size);
        fw::SetRndSource([&] { return c.r; });
        RandomOrder order;
        order.Constructor(c.size);
        EXPECT_EQ(Entries(order, c.size), c.expected);
    }
}

TEST_F(RandomOrderTest, StaysAPermutationOverManyShuffles) {
    fw::SeedRnd(12345);
    for (fw::Int32 size : {1, 2, 16, 100}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        RandomOrder order(size);
        std::vector<fw::Int32> identity(static_cast<std::size_t>(size));
        std::iota(identity.begin(), identity.end(), 0);
        for (int round = 0; round < 200; ++round) {
            order.Shuffle();
            std::vector<fw::Int32> v = Entries(order, size);
            std::sort(v.begin(), v.end());
            ASSERT_EQ(v, identity) << "after shuffle " << round;
        }
    }
}

TEST_F(RandomOrderTest, SixteenEntriesReachEveryPosition) {
    // A shuffle that only drew from part of the positions would leave some
    // entry never reaching some place.
    fw::SeedRnd(7);
    RandomOrder order(16);
    std::vector<std::vector<int>> seen(16, std::vector<int>(16, 0));
    for (int round = 0; round < 2000; ++round) {
        order.Shuffle();
        for (fw::Int32 i = 0; i < 16; ++i) ++seen[static_cast<std::size_t>(i)][static_cast<std::size_t>(order.GetOrder(i))];
    }
    for (fw::Int32 pos = 0; pos < 16; ++pos)
        for (fw::Int32 value = 0; value < 16; ++value)
            EXPECT_GT(seen[static_cast<std::size_t>(pos)][static_cast<std::size_t>(value)], 0)
                << "value " << value << " never at " << pos;
}

TEST_F(RandomOrderTest, EmptyOrderNeverDrawsAndRejectsEveryIndex) {
    int calls = 0;
    fw::SetRndSource([&] {
        ++calls;
        return 0.5;
    });
    for (fw::Int32 size : {0, -3}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        RandomOrder order(size);
        order.Shuffle();
        EXPECT_EQ(calls, 0);
        EXPECT_THROW(order.GetOrder(0), std::out_of_range);
    }
}

TEST_F(RandomOrderTest, IndexOutsideTheOrderThrows) {
    RandomOrder order(4);
    EXPECT_NO_THROW(order.GetOrder(3));
    EXPECT_THROW(order.GetOrder(4), std::out_of_range);
    EXPECT_THROW(order.GetOrder(-1), std::out_of_range);
}

using RandomOrderOnThreadTest = VirtualTimeTest;

// On the game's timer thread the filling and shuffling loops must give the
// event loop its turns: 2000 passes are far more than one slice.
TEST_F(RandomOrderOnThreadTest, LongOrderYieldsBetweenPasses) {
    bool done = false;
    auto thread = fw::New<fw::Thread>();
    thread->RunEvent = [&] {
        RandomOrder order(1000);
        done = true;
    };
    thread->Run();
    fw::VirtualTime::AdvanceMs(3);
    EXPECT_FALSE(done);
    fw::VirtualTime::AdvanceMs(100);
    EXPECT_TRUE(done);
}

TEST_F(RandomOrderTest, VersionInfo) {
    EXPECT_EQ(RandomOrder().VersionInfo(), "2011-11-21,1");
}

}  // namespace
