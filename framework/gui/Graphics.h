#pragma once

#include <memory>

#include "Ref.h"
#include "Types.h"

namespace fw {

class Picture;
struct PictureData;
struct ScreenPainter;

// A drawing context: either a picture's (Picture::Graphics) or the screen
// area of a control during its Paint event (valid only inside that event).
// Coordinates are pixels from the top-left corner of the target.
class Graphics {
public:
    // Framework-internal constructors.
    explicit Graphics(std::shared_ptr<PictureData> target);
    Graphics(ScreenPainter& screen, Int32 width, Int32 height);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Int32 Width() const;
    Int32 Height() const;

    // 0xRRGGBB used by FillRect, DrawRect and DrawString.
    Int32 ForeColor() const { return foreColor_; }
    void SetForeColor(Int32 rgb) { foreColor_ = rgb & 0xFFFFFF; }

    // Kept for code that sets it; drawing is the same either way.
    bool UseOldRenderer() const { return useOldRenderer_; }
    void SetUseOldRenderer(bool v) { useOldRenderer_ = v; }

    // The whole picture at (x, y), unscaled. A nil picture draws nothing.
    void DrawPicture(const Ref<Picture>& pic, Int32 x, Int32 y);
    // The source rectangle (sx, sy, sw, sh) of the picture stretched onto the
    // destination rectangle (x, y, dw, dh). A source reaching outside the
    // picture is clipped to it (the destination shrinks in proportion);
    // a source wholly outside, an empty rectangle or a nil picture draws
    // nothing.
    void DrawPicture(const Ref<Picture>& pic, Int32 x, Int32 y, Int32 dw, Int32 dh,
                     Int32 sx, Int32 sy, Int32 sw, Int32 sh);

    void FillRect(Int32 x, Int32 y, Int32 w, Int32 h);
    void DrawRect(Int32 x, Int32 y, Int32 w, Int32 h);

    // Text in ForeColor with its baseline at y.
    void DrawString(const String& text, Int32 x, Int32 y);
    String TextFont() const { return textFont_; }
    void SetTextFont(const String& f) { textFont_ = f; }
    double TextSize() const { return textSize_; }
    void SetTextSize(double s) { textSize_ = s; }
    Int32 StringWidth(const String& text) const;

    // 0xRRGGBB of one pixel of a picture's graphics; -1 outside it or on a
    // screen graphics.
    Int32 Pixel(Int32 x, Int32 y) const;
    void SetPixel(Int32 x, Int32 y, Int32 rgb);

private:
    std::shared_ptr<PictureData> target_;
    ScreenPainter* screen_ = nullptr;
    Int32 width_ = 0;
    Int32 height_ = 0;
    Int32 foreColor_ = 0;
    bool useOldRenderer_ = false;
    String textFont_ = "System";
    double textSize_ = 0;
};

}  // namespace fw
