#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CounterPicture.h"
#include "EventLoop.h"
#include "Graphics.h"
#include "Picture.h"
#include "Thread.h"
#include "VirtualTimeTest.h"

namespace {

const fw::Int32 kWhite = 0xFFFFFF;
const fw::Int32 kMarker = 0x000000;
const char kCellChars[] = "0123456789-";

// Colour of cell k of the test strip (never white, never the marker).
fw::Int32 CellColour(int k) {
    return 0x102030 + k * 0x080808;
}

// A digit strip of `cells` cells of cellW x cellH (plus `extraRows` rows of
// red below them): cell k is filled with CellColour(k) and its left column
// is black, so every drawn cell can be found and identified on a row.
fw::Ref<fw::Picture> MakeStrip(fw::Int32 cellW, fw::Int32 cellH, fw::Int32 extraRows = 0) {
    auto strip = fw::Picture::Create(cellW, cellH * 11 + extraRows, 32);
    auto g = strip->Graphics();
    for (int k = 0; k < 11; ++k) {
        g->SetForeColor(CellColour(k));
        g->FillRect(0, k * cellH, cellW, cellH);
        g->SetForeColor(kMarker);
        g->FillRect(0, k * cellH, 1, cellH);
    }
    g->SetForeColor(0xFF0000);
    g->FillRect(0, cellH * 11, cellW, extraRows);
    return strip;
}

// The cells drawn on row y of the target: "x:c" for each cell's left edge
// and character, then "|end" with one past the last drawn pixel; "" when
// nothing is drawn on the row.
std::string DrawnRow(const fw::Ref<fw::Picture>& target, fw::Int32 y) {
    std::string out;
    fw::Int32 end = -1;
    for (fw::Int32 x = 0; x < target->Width(); ++x) {
        fw::Int32 p = target->Pixel(x, y);
        if (p == kWhite) continue;
        end = x + 1;
        if (p != kMarker) continue;
        std::string c = "?";
        for (int k = 0; k < 11; ++k)
            if (target->Pixel(x + 1, y) == CellColour(k)) c = std::string(1, kCellChars[k]);
        out += std::to_string(x) + ":" + c + " ";
    }
    return end < 0 ? "" : out + "|" + std::to_string(end);
}

void Clear(const fw::Ref<fw::Picture>& target) {
    auto g = target->Graphics();
    g->SetForeColor(kWhite);
    g->FillRect(0, 0, target->Width(), target->Height());
}

using CounterPictureTest = VirtualTimeTest;

TEST_F(CounterPictureTest, DrawsCellsAtTheJustifiedPosition) {
    const struct {
        fw::Int32 value;
        const char* justify;
        fw::Int32 anchorX;
        fw::Int32 cellW;
        std::string row;
    } cases[] = {
        {0, "L", 10, 10, "10:0 |20"},
        {7, "R", 100, 10, "90:7 |100"},
        {-5, "R", 100, 8, "84:- 92:5 |100"},
        {1234, "C", 50, 10, "30:1 40:2 50:3 60:4 |70"},
        {5, "C", 50, 7, "46:5 |53"},  // 46.5 floored: the extra half pixel goes left
        {-5, "C", 20, 5, "15:- 20:5 |25"},
        {42, "", 20, 10, "20:4 30:2 |40"},
        {42, "L", 20, 10, "20:4 30:2 |40"},
        {1000, "R", 60, 4, "44:1 48:0 52:0 56:0 |60"},
        {-2147483647 - 1, "L", 0, 4, "0:- 4:2 8:1 12:4 16:7 20:4 24:8 28:3 32:6 36:4 40:8 |44"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " \"" << c.justify << "\" at " << c.anchorX);
        auto target = fw::Picture::Create(200, 30, 32);
        CounterPicture counter(target, MakeStrip(c.cellW, 6), c.anchorX, 10, c.justify);
        counter.SetValue(c.value, false);
        EXPECT_EQ(DrawnRow(target, 12), "") << "drawn while invisible";
        counter.SetVisible(true);
        EXPECT_EQ(DrawnRow(target, 10), c.row);
        EXPECT_EQ(DrawnRow(target, 15), c.row);
        EXPECT_EQ(DrawnRow(target, 9), "") << "above the row";
        EXPECT_EQ(DrawnRow(target, 16), "") << "below the row";
    }
}

TEST_F(CounterPictureTest, CellHeightIsStripHeightOverElevenFloored) {
    // 230 / 11 = 20.9: cells of 20 rows; the 10 rows left at the bottom are
    // never used.
    auto strip = MakeStrip(12, 20, 10);
    ASSERT_EQ(strip->Height(), 230);
    auto target = fw::Picture::Create(60, 60, 32);
    CounterPicture counter(target, strip, 5, 7, "L");
    counter.SetVisible(true);
    counter.SetValue(3, false);
    for (fw::Int32 y = 0; y < 60; ++y) {
        bool inRow = y >= 7 && y < 27;
        EXPECT_EQ(DrawnRow(target, y), inRow ? "5:3 |17" : "") << "row " << y;
    }
    // The last cell (minus) still comes from rows 200..219.
    Clear(target);
    counter.SetValue(-1, false);
    EXPECT_EQ(DrawnRow(target, 26), "5:- 17:1 |29");
    EXPECT_EQ(DrawnRow(target, 27), "");
}

// Value rules: each case runs some operations on a counter and checks the
// value and the result of the last operation.
// A digit strip whose file could not be loaded is nil: the counter still
// counts, and draws nothing.
TEST_F(CounterPictureTest, WithoutAStripItCountsAndDrawsNothing) {
    auto target = fw::Picture::Create(60, 30, 32);
    Clear(target);
    CounterPicture counter(target, nullptr, 30, 10, "C");
    counter.SetRange(0, 99);
    counter.SetVisible(true);
    counter.Increase(150);
    counter.Decrease1();
    EXPECT_EQ(counter.GetValue(), 98);
    EXPECT_TRUE(counter.TestHigh(120));
    counter.SetValue(7, true);
    for (fw::Int32 y = 0; y < 30; ++y) EXPECT_EQ(DrawnRow(target, y), "") << "row " << y;
}

TEST_F(CounterPictureTest, ValueOperationsClampOnlyWithARange) {
    const struct {
        const char* name;
        std::function<bool(CounterPicture&)> run;
        fw::Int32 value;
        bool result;
    } cases[] = {
        {"increase past the upper bound",
         [](CounterPicture& c) { c.SetRange(0, 99); c.Increase(150); return false; }, 99, false},
        {"inverted range ends at the upper bound",
         [](CounterPicture& c) { c.SetRange(10, 5); return false; }, 5, false},
        {"no range: decrease below zero",
         [](CounterPicture& c) { c.SetValue(1, false); c.Decrease(3); return false; }, -2, false},
        {"decrease below the lower bound",
         [](CounterPicture& c) { c.SetRange(0, 9999); c.Decrease1(); return false; }, 0, false},
        {"increase1 and decrease1",
         [](CounterPicture& c) { c.Increase1(); c.Increase1(); c.Decrease1(); return false; }, 1, false},
        {"set value is clamped",
         [](CounterPicture& c) { c.SetRange(0, 99); c.SetValue(120, false); return false; }, 99, false},
        {"no range: increase wraps like Int32",
         [](CounterPicture& c) { c.SetValue(2147483647, false); c.Increase1(); return false; }, -2147483647 - 1, false},
        {"test high takes a candidate above the range and clamps it",
         [](CounterPicture& c) { c.SetRange(0, 99); c.SetValue(99, false); return c.TestHigh(120); }, 99, true},
        {"test high with the same value",
         [](CounterPicture& c) { c.SetValue(99, false); return c.TestHigh(99); }, 99, false},
        {"test high with a lower value",
         [](CounterPicture& c) { c.SetValue(50, false); return c.TestHigh(10); }, 50, false},
        {"test low takes a lower candidate",
         [](CounterPicture& c) { c.SetValue(50, false); return c.TestLow(10); }, 10, true},
        {"test low takes a candidate below the range and clamps it",
         [](CounterPicture& c) { c.SetRange(5, 99); c.SetValue(50, false); return c.TestLow(-3); }, 5, true},
        {"test low with a higher value",
         [](CounterPicture& c) { c.SetValue(50, false); return c.TestLow(60); }, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = fw::Picture::Create(100, 30, 32);
        CounterPicture counter(target, MakeStrip(4, 4), 0, 0, "L");
        EXPECT_EQ(c.run(counter), c.result);
        EXPECT_EQ(counter.GetValue(), c.value);
    }
}

TEST_F(CounterPictureTest, RedrawsOnlyWhenVisibleAndAsked) {
    auto target = fw::Picture::Create(100, 30, 32);
    CounterPicture counter(target, MakeStrip(5, 4), 10, 2, "L");
    auto drawn = [&] {
        std::string row = DrawnRow(target, 3);
        Clear(target);
        return row;
    };

    const struct {
        const char* name;
        std::function<void()> op;
        std::string row;
    } steps[] = {
        {"invisible increase", [&] { counter.Increase1(); }, ""},
        {"hide while hidden", [&] { counter.SetVisible(false); }, ""},
        {"show", [&] { counter.SetVisible(true); }, "10:1 |15"},
        {"same value", [&] { counter.SetValue(1, false); }, ""},
        {"same value forced", [&] { counter.SetValue(1, true); }, "10:1 |15"},
        {"new value", [&] { counter.SetValue(23, false); }, "10:2 15:3 |20"},
        {"range alone does not draw", [&] { counter.SetRange(0, 9); }, ""},
        {"value above the range", [&] { counter.Increase(5); }, "10:9 |15"},
        {"test high refused", [&] { counter.TestHigh(3); }, ""},
        {"hidden again", [&] { counter.SetVisible(false); counter.Decrease1(); }, ""},
    };
    for (const auto& s : steps) {
        s.op();
        EXPECT_EQ(drawn(), s.row) << s.name;
    }
    EXPECT_EQ(counter.GetValue(), 8);
}

TEST_F(CounterPictureTest, ForcedRedrawDoesNotClamp) {
    // The forced redraw of an unchanged value skips the range check.
    struct Probe : CounterPicture {
        using CounterPicture::CounterPicture;
        int checks = 0;
        void CheckRange() override {
            ++checks;
            CounterPicture::CheckRange();
        }
    };
    auto target = fw::Picture::Create(100, 30, 32);
    Probe counter(target, MakeStrip(5, 4), 0, 0, "L");
    counter.SetValue(0, true);
    EXPECT_EQ(counter.checks, 0);
    counter.SetValue(4, true);
    EXPECT_EQ(counter.checks, 1);
}

// On the game's timer thread the digit loops must give the event loop its
// turns: twenty redraws of an eleven-cell value are far more than one slice.
TEST_F(CounterPictureTest, DrawingYieldsOnACooperativeThread) {
    auto target = fw::Picture::Create(100, 30, 32);
    CounterPicture counter(target, MakeStrip(4, 4), 0, 0, "L");
    counter.SetValue(-1234567890, false);
    counter.SetVisible(true);
    bool done = false;
    auto thread = fw::New<fw::Thread>();
    thread->RunEvent = [&] {
        for (int i = 0; i < 20; ++i) counter.DrawPicture();
        done = true;
    };
    thread->Run();
    fw::VirtualTime::AdvanceMs(2);
    EXPECT_FALSE(done);
    fw::VirtualTime::AdvanceMs(100);
    EXPECT_TRUE(done);
}

TEST_F(CounterPictureTest, VersionInfo) {
    EXPECT_EQ(CounterPicture().VersionInfo(), "2011-11-22,1");
}

}  // namespace
