/*
 * Holds an integer value and shows it as digit cells cut from a strip into a target picture. Each
 * change of the value (SetValue, Increase, Decrease, TestHigh, TestLow) goes the same way: store
 * it, clamp it to the range set by SetRange, then redraw. Drawing happens only while visible, and
 * SetVisible redraws, so a new counter shows nothing until SetVisible(True).
 */
#include "CounterPicture.h"

#include <array>
#include <cstdlib>

#include "Graphics.h"
#include "Picture.h"
#include "Thread.h"

using namespace fw;

CounterPicture::CounterPicture() = default;

CounterPicture::CounterPicture(Ref<Picture> target, Ref<Picture> digitStrip, Int32 x, Int32 y,
                               const String& justify) {
    Constructor(std::move(target), std::move(digitStrip), x, y, justify);
}

CounterPicture::~CounterPicture() = default;

// An unchanged value redraws only when forced, and is not clamped again.
void CounterPicture::SetValue(Int32 value, bool force) {
    if (value != ItsValue) {
        ItsValue = value;
        CheckRange();
        DrawPicture();
    } else if (force) {
        DrawPicture();
    }
}

Int32 CounterPicture::GetValue() {
    return ItsValue;
}

void CounterPicture::Constructor(Ref<Picture> target, Ref<Picture> digitStrip, Int32 x, Int32 y,
                                 const String& justify) {
    ItsPicture = std::move(target);
    ItsDigitPict = std::move(digitStrip);
    ItsPositionX = x;
    ItsPositionY = y;
    ItsJustify = justify;
    // Without a strip (its file could not be loaded) the cells are empty:
    // the counter keeps its value and draws nothing.
    ItsDigitWidth = ItsDigitPict ? ItsDigitPict->Width() : 0;
    // Each cell is one eleventh of the strip's height, rounded down: a strip 220 high gives cells
    // 20 high.
    ItsDigitHeight = ItsDigitPict ? ToInt32(Floor(static_cast<double>(ItsDigitPict->Height()) / 11.0)) : 0;
}

void CounterPicture::Increase1() {
    ItsValue = AddInt32(ItsValue, 1);
    CheckRange();
    DrawPicture();
}

void CounterPicture::Decrease1() {
    ItsValue = SubInt32(ItsValue, 1);
    CheckRange();
    DrawPicture();
}

void CounterPicture::DrawPicture() {
    if (!IsVisible) return;
    Ref<Graphics> g = ItsPicture->Graphics();

    // The magnitude as a 64-bit value, so that the most negative Int32 still
    // gives its true digits.
    std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(ItsValue));
    std::array<Int32, 21> digits{};
    Int32 count = 0;
    do {
        digits[static_cast<std::size_t>(count)] = static_cast<Int32>(magnitude % 10);
        ++count;
        magnitude /= 10;
        Yield();
    } while (magnitude != 0);
    if (ItsValue < 0) {
        digits[static_cast<std::size_t>(count)] = 10;  // the minus cell
        ++count;
    }

    Int32 width = MulInt32(ItsDigitWidth, count);
    Int32 x;
    if (ItsJustify == "R") {
        x = SubInt32(ItsPositionX, width);
    } else if (ItsJustify == "C") {
        // The run is centred on x and rounded down: 3 cells 10 wide at x=100 start at 85.
        x = ToInt32(Floor(static_cast<double>(ItsPositionX) - static_cast<double>(width) / 2.0));
    } else {
        x = ItsPositionX;
    }

    // Cells are drawn from the last gathered one back, so -42 shows the minus, then 4, then 2.
    // Cell d is read from the strip at height d times the cell height.
    for (Int32 i = count - 1; i >= 0; --i) {
        g->DrawPicture(ItsDigitPict, x, ItsPositionY, ItsDigitWidth, ItsDigitHeight, 0,
                       MulInt32(digits[static_cast<std::size_t>(i)], ItsDigitHeight),
                       ItsDigitWidth, ItsDigitHeight);
        x = AddInt32(x, ItsDigitWidth);
        Yield();
    }
}

String CounterPicture::VersionInfo() {
    return "2011-11-22,1";
}

void CounterPicture::Decrease(Int32 amount) {
    ItsValue = SubInt32(ItsValue, amount);
    CheckRange();
    DrawPicture();
}

void CounterPicture::Increase(Int32 amount) {
    ItsValue = AddInt32(ItsValue, amount);
    CheckRange();
    DrawPicture();
}

// With lower above upper the upper bound wins. Range (10, 5) turns 7 into 10 and then into 5.
void CounterPicture::CheckRange() {
    if (!HasRange) return;
    if (ItsValue < RangeMin) ItsValue = RangeMin;
    if (RangeMax < ItsValue) ItsValue = RangeMax;
}

void CounterPicture::SetRange(Int32 lower, Int32 upper) {
    RangeMin = lower;
    RangeMax = upper;
    HasRange = true;
    // The current value is clamped at once but not redrawn; the next draw shows it.
    CheckRange();
}

bool CounterPicture::TestHigh(Int32 candidate) {
    if (ItsValue < candidate) {
        ItsValue = candidate;
        // The clamp may pull the candidate back, yet the call still answers True.
        CheckRange();
        DrawPicture();
        return true;
    }
    return false;
}

bool CounterPicture::TestLow(Int32 candidate) {
    if (candidate < ItsValue) {
        ItsValue = candidate;
        CheckRange();
        DrawPicture();
        return true;
    }
    return false;
}

void CounterPicture::SetVisible(bool visible) {
    IsVisible = visible;
    DrawPicture();
}

bool CounterPicture::RefVisible() {
    return IsVisible;
}
