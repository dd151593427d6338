/*
 * Tests FolderItem::OpenAsPicture with PNGs that Qt encodes in memory. A valid PNG opens with its
 * size and fill colour under an ASCII or a non-ASCII name. Anything that is not a whole PNG gives
 * null: missing files, folders, empty or foreign bytes, truncated or damaged data. Damaged files
 * must also print nothing to stderr. Each test gets its own mkdtemp folder, removed in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "FolderItem.h"
#include "Picture.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

// Fills an RGB32 image with one colour and saves it as PNG into a QByteArray through a QBuffer.
// The bytes are copied with an explicit length because PNG data contains NULs.
String Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0x336699);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return String(bytes.constData(), static_cast<size_t>(bytes.size()));
}

class IoPictureTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zorvelo-pic-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Ref<FolderItem> Write(const String& name, const String& bytes) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
        return FolderItem::FromPath(root_ + "/" + name);
    }
    String root_;
};

}  // namespace

TEST_F(IoPictureTest, OpensAPngByAnyName) {
    for (const String& name : {String("BallPict.png"), String("ボール.png")}) {
        SCOPED_TRACE(name);
        auto pic = Write(name, Png(24, 16))->OpenAsPicture();
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->Width(), 24);
        EXPECT_EQ(pic->Height(), 16);
        // Any pixel must come back as the fill colour, as the image is a single colour.
        EXPECT_EQ(pic->Pixel(3, 3), 0x336699);
    }
}

// Every name ends in .png, so the checks show the extension alone never makes a picture.
TEST_F(IoPictureTest, WhatIsNoPictureGivesNil) {
    const String png = Png(64, 64);
    ASSERT_EQ(::mkdir((root_ + "/folder.png").c_str(), 0755), 0);
    struct Case {
        const char* what;
        Ref<FolderItem> file;
    };
    const Case cases[] = {
        {"missing", FolderItem::FromPath(root_ + "/missing.png")},
        {"folder", FolderItem::FromPath(root_ + "/folder.png")},
        {"empty", Write("empty.png", "")},
        {"text", Write("text.png", "no picture here")},
        {"wav", Write("sound.png", String("RIFF\x24\0\0\0WAVEfmt ", 16) + String(40, '\0'))},
        {"header only", Write("header.png", png.substr(0, 20))},
        {"cut in half", Write("half.png", png.substr(0, png.size() / 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.file->OpenAsPicture());
    }
}

// A damaged PNG is no picture, and the decoder says nothing about it: the
// game asks for a missing picture every tick and reports it once itself.
TEST_F(IoPictureTest, ADamagedPngGivesNilSilently) {
    // noEnd drops the last 12 bytes, which is exactly the IEND chunk: length, type and CRC with no
    // data.
    const String png = Png(64, 64);
    String badCrc = png;
    badCrc[png.size() - 20] = static_cast<char>(badCrc[png.size() - 20] ^ 0x55);  // inside the image data
    String noEnd = png.substr(0, png.size() - 12);                                  // IEND cut off
    struct Case {
        const char* what;
        String bytes;
    };
    const Case cases[] = {
        {"signature only", png.substr(0, 8)},
        {"header only", png.substr(0, 33)},
        {"cut in half", png.substr(0, png.size() / 2)},
        {"cut before the end", png.substr(0, png.size() - 1)},
        {"damaged image data", badCrc},
        {"no end chunk", noEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = Write("damaged.png", c.bytes);
        // Three opens stand in for three game ticks, and stderr must stay empty through all of
        // them.
        testing::internal::CaptureStderr();
        for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(file->OpenAsPicture());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The whole file still loads.
    EXPECT_TRUE(Write("whole.png", png)->OpenAsPicture());
}
