// The About box's target-system badge: exactly the 16 x 8 piece at (0, 32)
// of TargetSystemPict, unscaled at the top-left corner, and nothing else.

#include <gtest/gtest.h>

#include "Graphics.h"
#include "Picture.h"
#include "Resources.h"
#include "TargetSystemDisplay.h"

using fw::Int32;
using fw::Picture;
using fw::Ref;

namespace {

constexpr Int32 kSentinel = 0x123456;

class TargetSystemDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseDefaultResourceFolderForTesting();
        ResetResourceCachesForTesting();
    }
    void TearDown() override {
        UseDefaultResourceFolderForTesting();
        ResetResourceCachesForTesting();
    }
    // A surface larger than the badge, filled with a colour the badge lacks.
    static Ref<Picture> Surface(int w, int h) {
        Ref<Picture> p = Picture::Create(w, h, 32);
        p->Graphics()->SetForeColor(kSentinel);
        p->Graphics()->FillRect(0, 0, w, h);
        return p;
    }
};

TEST_F(TargetSystemDisplayTest, DrawsExactlyTheBadgePieceUnscaledAtTheTopLeft) {
    Ref<Picture> source = TargetSystemPict();
    ASSERT_TRUE(source);
    ASSERT_GE(source->Height(), 40);
    // The rows above y 32 hold other badges, so a piece cut from the wrong
    // rows would not match below.
    for (int top = 0; top < 32; top += 8) {
        int differ = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) differ += source->Pixel(x, 32 + y) != source->Pixel(x, top + y);
        ASSERT_GT(differ, 0) << "rows at y " << top;
    }
    TargetSystemDisplay display;
    for (auto [w, h] : {std::pair{16, 8}, {40, 48}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Ref<Picture> surface = Surface(w, h);
        for (int paint = 0; paint < 2; ++paint) {  // repaints draw the same piece
            display.Event_Paint(*surface->Graphics());
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    Int32 expected = (x < 16 && y < 8) ? source->Pixel(x, y + 32) : kSentinel;
                    wrong += surface->Pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(TargetSystemDisplayTest, WithoutItsPicturePaintDrawsNothingAndDoesNotFail) {
    UseResourceFolderForTesting(nullptr);
    ResetResourceCachesForTesting();
    TargetSystemDisplay display;
    Ref<Picture> surface = Surface(16, 8);
    display.Event_Paint(*surface->Graphics());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(surface->Pixel(x, y), kSentinel);
    // Once the picture is available again the next paint shows it.
    UseDefaultResourceFolderForTesting();
    display.Event_Paint(*surface->Graphics());
    EXPECT_EQ(surface->Pixel(8, 4), TargetSystemPict()->Pixel(8, 36));
}

}  // namespace
