// The generated pictures and sounds in Resources/ beside the test program:
// the sizes and layouts the field, the counters, the key-configuration view
// and the About box cut out of them, and sound files the mixer can play.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Picture.h"

using fw::Int32;
using fw::Picture;
using fw::Ref;

namespace {

// Finds Resources/ next to the running program through /proc/self/exe. readlink does not add a
// terminator, so only n bytes are used. If it fails, exe is empty, rfind gives npos, and the
// result falls back to "/Resources/" plus the file.
std::string ResourcePath(const std::string& file) {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    return exe.substr(0, exe.rfind('/')) + "/Resources/" + file;
}

// Only the base name is passed in; ".png" is added here.
Ref<Picture> LoadAsset(const std::string& name) { return Picture::Load(ResourcePath(name + ".png")); }

// Exact white marks see-through pixels in the asset checks below.
constexpr Int32 kWhite = 0xFFFFFF;

int Red(Int32 c) { return (c >> 16) & 0xFF; }
int Green(Int32 c) { return (c >> 8) & 0xFF; }
int Blue(Int32 c) { return c & 0xFF; }
// Weights per thousand: pure red 0xFF0000 gives 299 * 255 / 1000 = 76.
int Luma(Int32 c) { return (299 * Red(c) + 587 * Green(c) + 114 * Blue(c)) / 1000; }
// Light enough to read as a white fringe around a see-through area.
bool NearWhite(Int32 c) { return c != kWhite && Red(c) >= 0xE0 && Green(c) >= 0xE0 && Blue(c) >= 0xE0; }

// All pixels of a rectangle, row by row.
std::vector<Int32> Piece(const Ref<Picture>& p, int x, int y, int w, int h) {
    // Indexing is row-major, so element j * w + i is the pixel (x + i, y + j).
    std::vector<Int32> v;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) v.push_back(p->Pixel(x + i, y + j));
    return v;
}

int CountDifferent(const std::vector<Int32>& a, const std::vector<Int32>& b) {
    int n = 0;
    // Compares a's length only, so b must be at least as long.
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

struct SizeCase {
    const char* name;
    int width, height;
};

// Sizes at which the pictures centre on their points and fit the layout.
const SizeCase kSizes[] = {
    {"BasePict", 350, 350},     {"GameTargetPict", 40, 20}, {"HoopPict", 220, 220},
    {"LimitUpPict", 150, 15},   {"LimitDnPict", 150, 15},   {"LimitRtPict", 15, 150},
    {"LimitLtPict", 15, 150},   {"BallPict", 8, 8},         {"EndPict", 288, 32},
    {"KeyConfigPict", 100, 200}, {"IconPict", 32, 32},      {"QuorvatechPict", 32, 32},
    {"TargetSystemPict", 16, 40},
};

TEST(AssetPictures, EachPictureLoadsAtTheSizeTheDrawingExpects) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        Ref<Picture> p = LoadAsset(c.name);
        ASSERT_TRUE(p) << "missing or unreadable: " << ResourcePath(std::string(c.name) + ".png");
        EXPECT_EQ(p->Width(), c.width);
        EXPECT_EQ(p->Height(), c.height);
    }
}

// The strip stacks eleven cells vertically. For example, a height of 110 gives 10-pixel cells, and
// 336 + 10 = 346 fits the field. Four digits centred on x 50 span 50 - 2w to 50 + 2w, so w may be
// at most 25.
TEST(AssetPictures, DigitStripIsElevenDistinctCellsThatFitTheCounterRows) {
    Ref<Picture> strip = LoadAsset("DigitPict");
    ASSERT_TRUE(strip);
    const int w = strip->Width(), h = strip->Height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(h % 11, 0) << "rows left over at the bottom would be wasted";
    const int cell = h / 11;
    // The bottom counters start at y 336 of a 350-pixel field.
    EXPECT_LE(336 + cell, 350);
    EXPECT_GE(cell, 8) << "too small to read";
    // Four digits centred on x 50 (score) and on x 300 (record) stay inside the field.
    EXPECT_GE(50 - 2 * w, 0);
    EXPECT_LE(300 + 2 * w, 350);
    // A set keeps only distinct pixel vectors, so two identical cells would leave fewer than 11.
    std::set<std::vector<Int32>> cells;
    for (int i = 0; i < 11; ++i) cells.insert(Piece(strip, 0, i * cell, w, cell));
    EXPECT_EQ(cells.size(), 11u) << "every digit and the minus sign must look different";
}

TEST(AssetPictures, LitLampIsClearlyBrighterThanTheUnlitOne) {
    Ref<Picture> lamp = LoadAsset("GameTargetPict");
    ASSERT_TRUE(lamp);
    // The unlit lamp is the left 20 x 20 half and the lit one the right half.
    auto off = Piece(lamp, 0, 0, 20, 20);
    auto on = Piece(lamp, 20, 0, 20, 20);
    EXPECT_GT(CountDifferent(off, on), 100);
    long lumOff = 0, lumOn = 0;
    for (size_t i = 0; i < off.size(); ++i) {
        lumOff += Luma(off[i]);
        lumOn += Luma(on[i]);
    }
    // Brightness is summed over all 400 pixels, so the lit half must be more than twice as bright
    // overall, not just at one spot.
    EXPECT_GT(lumOn, 2 * lumOff);
}

TEST(AssetPictures, HoopInnerEdgeLiesWhereTheBallRebounds) {
    // The ball (radius 4) rebounds when its centre is more than 96 px from the
    // ring's centre, so the ring's inner edge sits 100 px out; the picture is
    // centred on the ring.
    Ref<Picture> hoop = LoadAsset("HoopPict");
    ASSERT_TRUE(hoop);
    ASSERT_EQ(hoop->Width(), 220);
    double nearestRing = 1e9, farthestRing = 0;
    int holesInBand = 0, ringInside = 0;
    for (int y = 0; y < 220; ++y) {
        for (int x = 0; x < 220; ++x) {
            // Distances are taken from pixel centres, hence the +0.5, to the ring centre at (110,
            // 110).
            double r = std::hypot(x + 0.5 - 110.0, y + 0.5 - 110.0);
            bool see = hoop->Pixel(x, y) == kWhite;
            if (!see) {
                nearestRing = std::min(nearestRing, r);
                farthestRing = std::max(farthestRing, r);
                // Ring pixels closer than 99 would sit where the ball still flies freely.
                if (r < 99.0) ++ringInside;
            } else if (r > 101.0 && r < 108.0) {
                ++holesInBand;
            }
        }
    }
    EXPECT_EQ(ringInside, 0) << "ring pixels where the ball may still fly";
    EXPECT_EQ(holesInBand, 0) << "see-through pixels in the ring's band";
    // Together with the next check, this pins the inner edge to between 99 and 100.5 px.
    EXPECT_GE(nearestRing, 99.0);
    EXPECT_LE(nearestRing, 100.5);
    EXPECT_LE(farthestRing, 110.5) << "the ring must fit its 220 x 220 picture";
    // The four corners and the centre are see-through.
    for (auto [x, y] : {std::pair{0, 0}, {219, 0}, {0, 219}, {219, 219}, {110, 110}})
        EXPECT_EQ(hoop->Pixel(x, y), kWhite) << x << "," << y;
}

TEST(AssetPictures, SeeThroughPicturesUseExactWhiteWithoutALightFringe) {
    struct Case {
        const char* name;
        int minSeeThrough;  // pixels that must be see-through
        int minSolid;       // pixels that must show
    };
    // The minimum counts keep a picture that is all white or all solid from passing.
    const Case cases[] = {{"BallPict", 4, 30}, {"HoopPict", 30000, 5000}, {"EndPict", 5000, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Picture> p = LoadAsset(c.name);
        ASSERT_TRUE(p);
        int see = 0, solid = 0, fringe = 0;
        for (int y = 0; y < p->Height(); ++y)
            for (int x = 0; x < p->Width(); ++x) {
                Int32 px = p->Pixel(x, y);
                if (px == kWhite) ++see;
                else ++solid;
                // Exact white is see-through, but any other pixel at 0xE0 or above in every
                // channel fails.
                if (NearWhite(px)) ++fringe;
            }
        EXPECT_GE(see, c.minSeeThrough);
        EXPECT_GE(solid, c.minSolid);
        EXPECT_EQ(fringe, 0) << "near-white pixels would show as a halo on the dark field";
    }
}

TEST(AssetPictures, BallIsARoundSpotCentredInItsPicture) {
    Ref<Picture> ball = LoadAsset("BallPict");
    ASSERT_TRUE(ball);
    // The four corners must be see-through, while the 4 x 4 middle block (2..5 in each axis) must
    // be solid.
    for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}}) EXPECT_EQ(ball->Pixel(x, y), kWhite);
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x) EXPECT_NE(ball->Pixel(x, y), kWhite) << x << "," << y;
}

TEST(AssetPictures, EndAnimationFramesAreDistinctAndCentred) {
    Ref<Picture> end = LoadAsset("EndPict");
    ASSERT_TRUE(end);
    std::vector<std::vector<Int32>> frames;
    for (int f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        // Nine 32 x 32 frames sit side by side across the 288-pixel strip.
        frames.push_back(Piece(end, 32 * f, 0, 32, 32));
        int shown = 0;
        double sx = 0, sy = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (frames.back()[y * 32 + x] != kWhite) {
                    ++shown;
                    sx += x + 0.5;
                    sy += y + 0.5;
                }
        ASSERT_GT(shown, 8) << "an empty frame";
        // Centred on the ball: the frame's centre of mass near (16, 16).
        EXPECT_NEAR(sx / shown, 16.0, 2.5);
        EXPECT_NEAR(sy / shown, 16.0, 2.5);
        if (f > 0) {
            // Each frame must differ from the one before in more than 20 pixels, so the animation
            // visibly moves.
            EXPECT_GT(CountDifferent(frames[f - 1], frames[f]), 20);
        }
    }
}

TEST(AssetPictures, LimitBarsAreOpaqueAndFacingTheRing) {
    // Each bar is drawn without transparency; the four are one design turned
    // to face the ring, so opposite bars mirror each other.
    Ref<Picture> up = LoadAsset("LimitUpPict"), dn = LoadAsset("LimitDnPict");
    Ref<Picture> lt = LoadAsset("LimitLtPict"), rt = LoadAsset("LimitRtPict");
    ASSERT_TRUE(up && dn && lt && rt);
    int mirroredUpDn = 0, mirroredLtRt = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 150; ++x) {
            mirroredUpDn += up->Pixel(x, y) == dn->Pixel(x, 14 - y);
            // The horizontal bars are compared row y against row 14 - y. The vertical bars are
            // read with swapped coordinates and compared column y against column 14 - y.
            mirroredLtRt += lt->Pixel(y, x) == rt->Pixel(14 - y, x);
        }
    EXPECT_EQ(mirroredUpDn, 150 * 15);
    EXPECT_EQ(mirroredLtRt, 150 * 15);
    // Mirrored yet not identical: a bar that is symmetric on its own would not face one way.
    EXPECT_NE(Piece(up, 0, 0, 150, 15), Piece(dn, 0, 0, 150, 15));
}

TEST(AssetPictures, KeyConfigCellsHaveAHighlightedTwinOneHundredPixelsBelow) {
    Ref<Picture> kc = LoadAsset("KeyConfigPict");
    ASSERT_TRUE(kc);
    struct Cell {
        const char* dir;
        int x, y;
    };
    // The same cross positions that the view's pointer tests select.
    const Cell cells[] = {{"left", 20, 40}, {"right", 60, 40}, {"down", 40, 60}, {"up", 40, 20}};
    std::set<std::vector<Int32>> normals;
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.dir);
        auto normal = Piece(kc, c.x, c.y, 20, 20);
        auto lit = Piece(kc, c.x, c.y + 100, 20, 20);
        // More than 100 of 400 pixels must change, and each cell needs more than four colours, so
        // none is blank.
        EXPECT_GT(CountDifferent(normal, lit), 100) << "the highlight must be plain to see";
        EXPECT_GT(std::set<Int32>(normal.begin(), normal.end()).size(), 4u) << "a blank cell";
        normals.insert(normal);
    }
    EXPECT_EQ(normals.size(), 4u) << "each direction cell must look different (its arrow)";
    // The corners of the cross are no cells and look the same in both halves.
    for (auto [x, y] : {std::pair{20, 20}, {60, 20}, {20, 60}, {60, 60}})
        EXPECT_EQ(Piece(kc, x, y, 20, 20), Piece(kc, x, y + 100, 20, 20)) << x << "," << y;
}

// The icon and the logo must differ in more than 300 of their 1024 pixels, and the 16 x 8 badge at
// y 32 of the target picture needs more than three colours.
TEST(AssetPictures, AboutBoxPicturesAreDistinctAndTheBadgeIsDrawn) {
    Ref<Picture> icon = LoadAsset("IconPict"), logo = LoadAsset("QuorvatechPict");
    Ref<Picture> target = LoadAsset("TargetSystemPict");
    ASSERT_TRUE(icon && logo && target);
    EXPECT_GT(CountDifferent(Piece(icon, 0, 0, 32, 32), Piece(logo, 0, 0, 32, 32)), 300);
    ASSERT_GE(target->Width(), 16);
    ASSERT_GE(target->Height(), 40);
    auto badge = Piece(target, 0, 32, 16, 8);
    EXPECT_GT(std::set<Int32>(badge.begin(), badge.end()).size(), 3u) << "the badge area is blank";
}

// ---------------------------------------------------------------- sounds

struct Wav {
    // Filled from the fmt chunk: format tag, channel count, sample rate and bits per sample.
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Reads the whole file; a missing file gives an empty buffer and false. It then walks the
// little-endian RIFF chunks and returns at the first data chunk, true only if fmt came before it.
// Samples are always read as 16-bit pairs; an odd trailing byte is dropped.
bool ReadWav(const std::string& path, Wav& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The top byte is widened before shifting by 24, so a high bit cannot overflow a signed int.
    auto u32 = [&b](size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24); };
    auto u16 = [&b](size_t at) { return b[at] | (b[at + 1] << 8); };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return false;
    size_t at = 12;
    bool haveFmt = false;
    while (at + 8 <= b.size()) {
        std::string id(b.begin() + at, b.begin() + at + 4);
        size_t len = u32(at + 4);
        // A chunk whose declared length runs past the end of the file makes the read fail.
        if (at + 8 + len > b.size()) return false;
        if (id == "fmt ") {
            out.format = u16(at + 8);
            out.channels = u16(at + 10);
            out.rate = static_cast<int>(u32(at + 12));
            out.bits = u16(at + 22);
            haveFmt = true;
        } else if (id == "data") {
            for (size_t i = 0; i + 1 < len; i += 2) out.samples.push_back(static_cast<int16_t>(u16(at + 8 + i)));
            return haveFmt;
        }
        // Odd-length chunks carry one pad byte: a 5-byte chunk moves at forward by 14.
        at += 8 + len + (len & 1);
    }
    return false;
}

TEST(AssetSounds, EachSoundIsShortCleanMonoPcm) {
    struct Case {
        const char* name;
        bool silent;
        double maxSeconds;
    };
    const Case cases[] = {
        {"BallSnd", false, 0.2},     // heard on every rebound: must be short
        {"EndSnd", false, 1.5},      {"GameTargetSnd", false, 1.0}, {"BeepSnd", false, 0.5},
        {"SoundVolSnd", false, 1.0}, {"SilenceSnd", true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wav w;
        ASSERT_TRUE(ReadWav(ResourcePath(std::string(c.name) + ".wav"), w));
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 44100);
        EXPECT_EQ(w.bits, 16);
        ASSERT_FALSE(w.samples.empty());
        // Duration is sample count over rate: 8820 samples at 44100 Hz gives 0.2 s.
        double seconds = static_cast<double>(w.samples.size()) / w.rate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LE(seconds, c.maxSeconds);
        int peak = 0;
        for (int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        if (c.silent) {
            EXPECT_EQ(peak, 0);
        } else {
            // The peak must exceed 32767 / 8 = 4095 and stay below full scale.
            EXPECT_GT(peak, 32767 / 8) << "too quiet to hear";
            EXPECT_LT(peak, 32767) << "clipped";
            // Starts and ends at rest, or it clicks.
            EXPECT_LT(std::abs(static_cast<int>(w.samples.front())), 2000);
            EXPECT_LT(std::abs(static_cast<int>(w.samples.back())), 200);
        }
    }
}

}  // namespace
