#pragma once

#include <cstdint>
#include <memory>

#include "Ref.h"
#include "Types.h"

namespace fw {

class Graphics;
struct PictureData;

// An off-screen picture. Every depth is stored as 32-bit RGB; Depth() keeps
// the depth it was asked for. A new picture is white.
class Picture {
public:
    // Prefer Create(): a picture made here that could not be allocated has
    // width and height 0.
    Picture(Int32 width, Int32 height, Int32 depth);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // nil when the picture cannot be made (a size <= 0, or too large).
    static Ref<Picture> Create(Int32 width, Int32 height, Int32 depth);
    // A PNG (or any format Qt reads) from a file; nil when it is missing or
    // unreadable.
    static Ref<Picture> Load(const String& path);

    Int32 Width() const;
    Int32 Height() const;
    Int32 Depth() const { return depth_; }

    // 1: pure white pixels are not drawn when this picture is drawn.
    Int32 Transparent() const { return transparent_; }
    void SetTransparent(Int32 t);

    // The drawing context of the picture (the same object on every call).
    Ref<fw::Graphics> Graphics();

    // 0xRRGGBB of one pixel; -1 outside the picture.
    Int32 Pixel(Int32 x, Int32 y) const;
    // Makes this picture a copy of source (size and pixels); true when that
    // changed any pixel of it. Cheaper than a draw when little has changed.
    bool TakePixels(const Picture& source);
    // Grows with every drawing into the picture.
    std::uint64_t Version() const;

    // Framework-internal.
    const std::shared_ptr<PictureData>& Data() const { return data_; }

private:
    explicit Picture(std::shared_ptr<PictureData> data, Int32 depth);
    std::shared_ptr<PictureData> data_;
    Int32 depth_ = 32;
    Int32 transparent_ = 0;
    Ref<fw::Graphics> graphics_;
};

}  // namespace fw
