/*
 * Tests fw::Picture and its Graphics pixel by pixel, reading colours back as 0xRRGGBB. Pictures
 * come from Create or from PNG files through Load, and both give a nil Ref on failure. DrawPicture
 * copies a source rectangle into a destination rectangle: it clips both to the pictures, scales
 * when the sizes differ, skips pure white source pixels when the source's Transparent is 1, and
 * reads the old pixels when a picture is drawn onto itself. Some tests change a picture between
 * two draws to check that transparent drawing follows the new pixels. TakePixels replaces a
 * picture's pixels and size and reports whether anything changed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Graphics.h"
#include "Picture.h"

using namespace fw;

namespace {

// Pure white is the colour that transparent draws skip.
constexpr Int32 kWhite = 0xFFFFFF;
constexpr Int32 kRed = 0xFF0000;
constexpr Int32 kBlue = 0x0000FF;
constexpr Int32 kGreen = 0x00FF00;

Ref<Picture> Filled(Int32 w, Int32 h, Int32 rgb) {
    Ref<Picture> p = Picture::Create(w, h, 32);
    p->Graphics()->SetForeColor(rgb);
    p->Graphics()->FillRect(0, 0, w, h);
    return p;
}

// A 4 x 4 source whose pixel (x, y) has the colour 0x0000xy (x, y < 16),
// except that pixel (1, 1) is pure white.
Ref<Picture> Numbered() {
    Ref<Picture> p = Picture::Create(4, 4, 32);
    for (Int32 y = 0; y < 4; ++y)
        for (Int32 x = 0; x < 4; ++x) p->Graphics()->SetPixel(x, y, x * 16 + y);
    p->Graphics()->SetPixel(1, 1, kWhite);
    return p;
}

std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("gui_drawing_") + name);
}

}  // namespace

TEST(GuiPicture, CreateGivesNilWhenThePictureCannotBeMade) {
    // Zero or negative sizes fail, and so do the two huge sizes. A picture that is made starts all
    // white and has a Graphics object.
    struct Case { Int32 w, h; bool made; };
    const Case cases[] = {
        {350, 350, true}, {1, 1, true}, {0, 10, false}, {10, 0, false},
        {-5, 10, false},  {10, -5, false}, {100000, 100000, false}, {2147483647, 2, false},
    };
    for (const auto& c : cases) {
        Ref<Picture> p = Picture::Create(c.w, c.h, 8);
        EXPECT_EQ(bool(p), c.made) << c.w << "x" << c.h;
        if (p) {
            EXPECT_EQ(p->Width(), c.w);
            EXPECT_EQ(p->Height(), c.h);
            EXPECT_EQ(p->Depth(), 8);
            EXPECT_EQ(p->Pixel(0, 0), kWhite) << "a new picture is white";
            EXPECT_TRUE(p->Graphics());
        }
    }
}

TEST(GuiPicture, UnsupportedDepthIsStoredAs32) {
    // Depths 12 and 0 are stored as 32, while 16 is kept as given.
    EXPECT_EQ(Picture::Create(2, 2, 12)->Depth(), 32);
    EXPECT_EQ(Picture::Create(2, 2, 0)->Depth(), 32);
    EXPECT_EQ(Picture::Create(2, 2, 16)->Depth(), 16);
}

TEST(GuiPicture, LoadReadsPngAndGivesNilForMissingOrCorruptFiles) {
    auto good = TempPath("good.png");
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(QColor(0x12, 0x34, 0x56));
    ASSERT_TRUE(img.save(QString::fromStdString(good.string()), "PNG"));
    Ref<Picture> p = Picture::Load(good.string());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Width(), 3);
    EXPECT_EQ(p->Height(), 2);
    EXPECT_EQ(p->Pixel(2, 1), 0x123456);

    auto corrupt = TempPath("corrupt.png");
    {
        std::ofstream f(corrupt, std::ios::binary);
        // A PNG signature followed by junk, so the file looks like a PNG but its body cannot be
        // read.
        f << "\x89PNG\r\n\x1a\n" << "this is not a png body";
    }
    auto truncated = TempPath("truncated.png");
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream f(truncated, std::ios::binary);
        // The first half of a valid PNG, ending mid-stream.
        f << bytes.substr(0, bytes.size() / 2);
    }
    auto empty = TempPath("empty.png");
    std::ofstream(empty).close();
    // An empty path is tried too; each must give nil, never a partial picture.
    for (const auto& path : {corrupt, truncated, empty, TempPath("missing.png"), std::filesystem::path()})
        EXPECT_FALSE(Picture::Load(path.string())) << path;
    for (const auto& path : {good, corrupt, truncated, empty}) std::filesystem::remove(path);
}

TEST(GuiGraphics, FillRectClipsToThePicture) {
    Ref<Picture> p = Filled(5, 5, kWhite);
    p->Graphics()->SetForeColor(kRed);
    // The second rectangle starts at (-10, -10) and is 11 wide, so only pixel (0, 0) lies inside
    // the picture.
    p->Graphics()->FillRect(3, 3, 100, 100);
    p->Graphics()->FillRect(-10, -10, 11, 11);
    EXPECT_EQ(p->Pixel(4, 4), kRed);
    EXPECT_EQ(p->Pixel(3, 3), kRed);
    EXPECT_EQ(p->Pixel(2, 2), kWhite);
    EXPECT_EQ(p->Pixel(0, 0), kRed);
    EXPECT_EQ(p->Pixel(1, 0), kWhite);
    EXPECT_EQ(p->Graphics()->ForeColor(), kRed);
}

// Draws the numbered 4 x 4 source into a 6 x 6 white target with the given
// rectangles and compares every target pixel with the expected source pixel
// (or white where nothing is drawn).
TEST(GuiGraphics, DrawPictureCopiesSourceRectanglesPixelExact) {
    struct Case {
        const char* what;
        // The second line of fields holds the expectation: the drawn target area and the offset
        // from target to source pixel. For "source before left and top clipped", the source spans
        // (-1, -1) to (2, 2) and is drawn at (0, 0). The row and column before the source are
        // dropped and leave target column 0 and row 0 untouched. Target (1, 1) to (2, 2) then show
        // source (0, 0) to (1, 1), an offset of 1.
        Int32 x, y, dw, dh, sx, sy, sw, sh;
        // target (tx, ty) shows source (tx - ox, ty - oy) inside [x0, x1) x [y0, y1)
        Int32 x0, y0, x1, y1, ox, oy;
    };
    const Case cases[] = {
        {"whole", 1, 1, 4, 4, 0, 0, 4, 4, 1, 1, 5, 5, 1, 1},
        {"piece", 0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, -2, -2},
        {"source past right and bottom clipped", 2, 2, 4, 4, 2, 2, 4, 4, 2, 2, 4, 4, 0, 0},
        {"source before left and top clipped", 0, 0, 3, 3, -1, -1, 3, 3, 1, 1, 3, 3, 1, 1},
        {"destination off the top left", -2, -2, 4, 4, 0, 0, 4, 4, 0, 0, 2, 2, -2, -2},
        {"destination off the bottom right", 4, 4, 4, 4, 0, 0, 4, 4, 4, 4, 6, 6, 4, 4},
        {"source wholly outside", 0, 0, 4, 4, 10, 10, 4, 4, 0, 0, 0, 0, 0, 0},
        {"source far outside (no overflow)", 0, 0, 4, 4, 2147483647, 0, 4, 4, 0, 0, 0, 0, 0, 0},
        {"empty source", 0, 0, 4, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0},
        {"negative destination size", 0, 0, -4, 4, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0},
    };
    for (Int32 transparent = 0; transparent <= 1; ++transparent) {
        for (const auto& c : cases) {
            Ref<Picture> src = Numbered();
            src->SetTransparent(transparent);
            Ref<Picture> dst = Filled(6, 6, kGreen);
            dst->Graphics()->DrawPicture(src, c.x, c.y, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
            for (Int32 ty = 0; ty < 6; ++ty) {
                for (Int32 tx = 0; tx < 6; ++tx) {
                    Int32 want = kGreen;
                    if (tx >= c.x0 && tx < c.x1 && ty >= c.y0 && ty < c.y1) {
                        Int32 sx = tx - c.ox, sy = ty - c.oy;
                        want = src->Pixel(sx, sy);
                        // With Transparent on, the white source pixel (1, 1) must leave the green
                        // target showing.
                        if (transparent && want == kWhite) want = kGreen;
                    }
                    ASSERT_EQ(dst->Pixel(tx, ty), want)
                        << c.what << " transparent=" << transparent << " at " << tx << "," << ty;
                }
            }
        }
    }
}

TEST(GuiGraphics, WholePictureDrawAndNilPicture) {
    Ref<Picture> src = Numbered();
    Ref<Picture> dst = Filled(6, 6, kBlue);
    dst->Graphics()->DrawPicture(src, 2, 2);
    EXPECT_EQ(dst->Pixel(2, 2), src->Pixel(0, 0));
    EXPECT_EQ(dst->Pixel(5, 5), src->Pixel(3, 3));
    EXPECT_EQ(dst->Pixel(1, 1), kBlue);

    Ref<Picture> none;
    // A nil picture must draw nothing in either overload.
    dst->Graphics()->DrawPicture(none, 0, 0);
    dst->Graphics()->DrawPicture(none, 0, 0, 4, 4, 0, 0, 4, 4);
    EXPECT_EQ(dst->Pixel(0, 0), kBlue);
}

TEST(GuiGraphics, StretchedDrawScalesAndKeepsTransparency) {
    // 2 x 1 source: red, white. Stretched onto 4 x 2.
    Ref<Picture> src = Filled(2, 1, kRed);
    src->Graphics()->SetPixel(1, 0, kWhite);
    for (Int32 transparent = 0; transparent <= 1; ++transparent) {
        src->SetTransparent(transparent);
        Ref<Picture> dst = Filled(4, 2, kBlue);
        // Each source pixel fills a 2 x 2 block. The white pixel's block is skipped as a whole
        // when transparent.
        dst->Graphics()->DrawPicture(src, 0, 0, 4, 2, 0, 0, 2, 1);
        for (Int32 y = 0; y < 2; ++y) {
            EXPECT_EQ(dst->Pixel(0, y), kRed);
            EXPECT_EQ(dst->Pixel(1, y), kRed);
            EXPECT_EQ(dst->Pixel(2, y), transparent ? kBlue : kWhite);
            EXPECT_EQ(dst->Pixel(3, y), transparent ? kBlue : kWhite);
        }
    }
}

TEST(GuiGraphics, TransparentDrawFollowsChangesToThePicture) {
    // The white-masked copy used for scaled draws must not go stale.
    Ref<Picture> src = Filled(1, 1, kWhite);
    src->SetTransparent(1);
    Ref<Picture> dst = Filled(2, 2, kBlue);
    dst->Graphics()->DrawPicture(src, 0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(dst->Pixel(0, 0), kBlue);
    src->Graphics()->SetPixel(0, 0, kRed);
    dst->Graphics()->DrawPicture(src, 0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(dst->Pixel(1, 1), kRed);
}

TEST(GuiGraphics, DrawingAPictureOntoItselfUsesTheOldPixels) {
    Ref<Picture> p = Filled(4, 1, kWhite);
    for (Int32 x = 0; x < 4; ++x) p->Graphics()->SetPixel(x, 0, x + 1);
    // Copies pixels 0 to 2 one step right. Reading the old pixels gives 1, 1, 2, 3, not 1, 1, 1,
    // 1.
    p->Graphics()->DrawPicture(p, 1, 0, 3, 1, 0, 0, 3, 1);
    EXPECT_EQ(p->Pixel(0, 0), 1);
    EXPECT_EQ(p->Pixel(1, 0), 1);
    EXPECT_EQ(p->Pixel(2, 0), 2);
    EXPECT_EQ(p->Pixel(3, 0), 3);
}

namespace {

// Each Patterned pixel is white or x * 16 + y + 1 with x below 8, which is at most 0x75. This
// value therefore marks target pixels that a draw did not cover.
constexpr Int32 kUnused = 0x123456;  // never a pixel of Patterned()

// 9 x 5: white runs at both row ends, in the middle and as single pixels,
// and row 2 wholly white; the other pixels have colours of their own.
Ref<Picture> Patterned() {
    Ref<Picture> p = Picture::Create(9, 5, 32);
    for (Int32 y = 0; y < 5; ++y)
        for (Int32 x = 0; x < 9; ++x) {
            // (x * 7 + y * 3) % 4 == 0 moves the white pixels from row to row; row 0 is white at x
            // = 0, 4 and 8. White runs thus start rows, end them and sit inside them.
            const bool white = y == 2 || (x * 7 + y * 3) % 4 == 0 || x == 8;
            p->Graphics()->SetPixel(x, y, white ? kWhite : x * 16 + y + 1);
        }
    return p;
}

// What a transparent draw of src must give on a green target: the same
// pixels as an opaque draw, except that white ones leave the green.
Ref<Picture> Expected(const Ref<Picture>& src, Int32 x, Int32 y, Int32 sx, Int32 sy, Int32 sw, Int32 sh) {
    // An opaque draw of the same rectangle onto a kUnused background shows which target pixels the
    // source covers and with what. Only the covered non-white ones are then copied onto green. src
    // is left with Transparent set to 1.
    src->SetTransparent(0);
    Ref<Picture> covered = Filled(12, 8, kUnused);
    covered->Graphics()->DrawPicture(src, x, y, sw, sh, sx, sy, sw, sh);
    src->SetTransparent(1);
    Ref<Picture> want = Filled(12, 8, kGreen);
    for (Int32 ty = 0; ty < 8; ++ty)
        for (Int32 tx = 0; tx < 12; ++tx) {
            const Int32 c = covered->Pixel(tx, ty);
            if (c != kUnused && c != kWhite) want->Graphics()->SetPixel(tx, ty, c);
        }
    return want;
}

}  // namespace

// Unscaled transparent draws of pieces clipped on every side, while the
// picture's pixels and its Transparent change between draws.
TEST(GuiGraphics, TransparentDrawKeepsEveryNonWhitePixel) {
    struct Case {
        const char* what;
        Int32 x, y, sx, sy, sw, sh;
    };
    const Case cases[] = {
        {"whole", 1, 1, 0, 0, 9, 5},
        {"off the top left", -3, -2, 0, 0, 9, 5},
        {"off the bottom right", 8, 4, 0, 0, 9, 5},
        {"piece inside runs", 0, 0, 2, 1, 5, 3},
        {"source before the left edge", 0, 0, -2, 0, 6, 5},
        {"source past the right edge", 6, 1, 6, 0, 6, 5},
        {"one column", 3, 3, 5, 0, 1, 5},
    };
    const std::function<void(Picture&)> changes[] = {
        [](Picture&) {},
        [](Picture& p) {  // drawn into after Transparent was set
            p.Graphics()->SetPixel(0, 2, kRed);
            p.Graphics()->SetPixel(1, 0, kWhite);
            p.Graphics()->SetForeColor(kBlue);
            p.Graphics()->FillRect(4, 3, 3, 2);
        },
        [](Picture& p) {  // another picture drawn over part of it
            // Changes pixels through DrawPicture, not through SetPixel or FillRect.
            p.Graphics()->DrawPicture(Filled(2, 2, kWhite), 5, 0);
        },
    };
    for (size_t change = 0; change < std::size(changes); ++change) {
        for (const auto& c : cases) {
            Ref<Picture> src = Patterned();
            src->SetTransparent(1);
            Ref<Picture> dst = Filled(12, 8, kGreen);
            dst->Graphics()->DrawPicture(src, 0, 0);  // derives what it needs from the old pixels
            // After the change, the expected image and the second draw both come from the new
            // pixels. Anything kept from the first draw that no longer fits shows up as a
            // mismatch.
            changes[change](*src);
            Ref<Picture> want = Expected(src, c.x, c.y, c.sx, c.sy, c.sw, c.sh);
            dst = Filled(12, 8, kGreen);
            dst->Graphics()->DrawPicture(src, c.x, c.y, c.sw, c.sh, c.sx, c.sy, c.sw, c.sh);
            for (Int32 ty = 0; ty < 8; ++ty)
                for (Int32 tx = 0; tx < 12; ++tx)
                    ASSERT_EQ(dst->Pixel(tx, ty), want->Pixel(tx, ty))
                        << c.what << " change " << change << " at " << tx << "," << ty;
        }
    }
}

TEST(GuiGraphics, TransparentDrawOfAPictureOntoItselfUsesTheOldPixels) {
    Ref<Picture> p = Patterned();
    Ref<Picture> before = Patterned();
    p->SetTransparent(1);
    before->SetTransparent(1);
    Ref<Picture> want = Patterned();
    // before is a separate, identical picture, so want shows what drawing p onto itself gives when
    // the old pixels are read.
    want->Graphics()->DrawPicture(before, 2, 1, 9, 5, 0, 0, 9, 5);
    p->Graphics()->DrawPicture(p, 2, 1, 9, 5, 0, 0, 9, 5);
    for (Int32 y = 0; y < 5; ++y)
        for (Int32 x = 0; x < 9; ++x) ASSERT_EQ(p->Pixel(x, y), want->Pixel(x, y)) << x << "," << y;
}

TEST(GuiPicture, TakePixelsCopiesAndSaysWhetherAnythingChanged) {
    struct Case {
        const char* what;
        Int32 w, h, x, y;  // the source is the copy's pixels with (x, y) red; x < 0: none changed
        bool changed;
    };
    const Case cases[] = {
        {"the same pixels", 9, 5, -1, 0, false},
        {"first pixel", 9, 5, 0, 0, true},
        {"last pixel", 9, 5, 8, 4, true},
        {"middle row", 9, 5, 3, 2, true},
        {"another size", 4, 4, -1, 0, true},
    };
    for (const auto& c : cases) {
        Ref<Picture> copy = Patterned();
        Ref<Picture> source = Picture::Create(c.w, c.h, 32);
        // The source is the copy drawn at (0, 0) and cut to the source's size, with at most one
        // pixel changed after that.
        source->Graphics()->DrawPicture(copy, 0, 0);
        if (c.x >= 0) source->Graphics()->SetPixel(c.x, c.y, kRed);
        const auto version = copy->Version();
        // A different size counts as a change even where pixels match. Version moves exactly when
        // TakePixels reports a change, and afterwards the copy has the source's size and pixels.
        EXPECT_EQ(copy->TakePixels(*source), c.changed) << c.what;
        EXPECT_EQ(copy->Version() != version, c.changed) << c.what;
        ASSERT_EQ(copy->Width(), c.w);
        ASSERT_EQ(copy->Height(), c.h);
        for (Int32 y = 0; y < c.h; ++y)
            for (Int32 x = 0; x < c.w; ++x) ASSERT_EQ(copy->Pixel(x, y), source->Pixel(x, y)) << c.what;
    }
}
