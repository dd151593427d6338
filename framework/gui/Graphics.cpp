/*
 * Draws either into a picture's pixel buffer or onto a control's screen painter. A picture target
 * is written through its scan lines or through a QPainter. Every write bumps the picture's
 * version. When that picture is later drawn as a source, the version decides whether two caches
 * must be rebuilt: the white-masked image used by stretched transparent draws, and the table of
 * non-white runs used by unscaled transparent copies. Unscaled copies between pictures without
 * alpha take the direct row-copy path; every other picture draw goes through QPainter::drawImage.
 */
#include "Graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "GuiPrivate.h"
#include "Picture.h"

namespace fw {

namespace {

constexpr QRgb kWhite = 0x00FFFFFFu;

// Copies n pixels. Most runs of a transparent picture are a few pixels long,
// where a call to memcpy costs more than the copy: those are copied in
// fixed-size pieces that the compiler turns into plain moves.
inline void CopyPixels(QRgb* d, const QRgb* s, std::int64_t n) {
    if (n >= 32) {
        std::memcpy(d, s, std::size_t(n) * sizeof(QRgb));
        return;
    }
    // Pieces of 4, then 2, then 1. Example: n = 7 copies one piece of 4, then 2 (bit 1 is set),
    // then 1 (bit 0 is set).
    for (; n >= 4; n -= 4, d += 4, s += 4) std::memcpy(d, s, 4 * sizeof(QRgb));
    if (n & 2) {
        std::memcpy(d, s, 2 * sizeof(QRgb));
        d += 2;
        s += 2;
    }
    if (n & 1) *d = *s;
}

// The picture as drawn with Transparent 1: white pixels clear. Made once per
// change of the picture, not per draw.
const QImage& WhiteMasked(PictureData& d) {
    // Rebuilt when the picture has changed since the mask was made, or when no mask exists yet.
    if (d.maskedVersion != d.version || d.whiteMasked.isNull()) {
        // Premultiplied ARGB, so a pixel set to 0 is fully transparent. Only exactly opaque white
        // is cleared; near-white pixels stay.
        QImage img = d.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((row[x] & 0xFFFFFFFFu) == (0xFF000000u | kWhite)) row[x] = 0;
        }
        d.whiteMasked = std::move(img);
        d.maskedVersion = d.version;
    }
    return d.whiteMasked;
}

}  // namespace

// For each row, lists its runs of non-white pixels as (first x, length) pairs in opaqueRuns. The
// pairs of row y are those numbered from runRows[y] up to runRows[y+1], so runRows has h+1 entries
// and starts at 0. Only the RGB bits are tested; alpha is ignored. Example: the row white, dark,
// dark, white, dark gives the pairs (1,2) and (4,1).
void UpdateOpaqueRuns(PictureData& d) {
    if (d.runsVersion == d.version) return;
    const QImage& img = d.image;
    const int w = img.width(), h = img.height();
    d.runRows.assign(std::size_t(h) + 1, 0);
    d.opaqueRuns.clear();
    const auto* bits = reinterpret_cast<const QRgb*>(img.constBits());
    // The stride is counted in pixels, because a scan line may be longer than width times four
    // bytes.
    const std::int64_t stride = img.bytesPerLine() / std::int64_t(sizeof(QRgb));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = bits + y * stride;
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & kWhite) == kWhite) ++x;
            const int first = x;
            while (x < w && (row[x] & kWhite) != kWhite) ++x;
            if (x > first) {
                d.opaqueRuns.push_back(std::uint32_t(first));
                d.opaqueRuns.push_back(std::uint32_t(x - first));
            }
        }
        // The running pair count after row y, which is where row y+1's pairs begin.
        d.runRows[std::size_t(y) + 1] = std::uint32_t(d.opaqueRuns.size() / 2);
    }
    d.runsVersion = d.version;
}

Graphics::Graphics(std::shared_ptr<PictureData> target)
    : target_(std::move(target)), width_(target_->image.width()), height_(target_->image.height()) {}

Graphics::Graphics(ScreenPainter& screen, Int32 width, Int32 height)
    : screen_(&screen), width_(width), height_(height) {}

Graphics::~Graphics() = default;

Int32 Graphics::Width() const { return width_; }
Int32 Graphics::Height() const { return height_; }

void Graphics::DrawPicture(const Ref<Picture>& pic, Int32 x, Int32 y) {
    if (!pic) return;
    DrawPicture(pic, x, y, pic->Width(), pic->Height(), 0, 0, pic->Width(), pic->Height());
}

void Graphics::DrawPicture(const Ref<Picture>& pic, Int32 x, Int32 y, Int32 dw, Int32 dh, Int32 sx, Int32 sy,
                           Int32 sw, Int32 sh) {
    if (!pic) return;
    const std::shared_ptr<PictureData>& srcData = pic->Data();
    if (!srcData || srcData->image.isNull()) return;
    // A zero or negative size on either rectangle draws nothing.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    if (!target_ && !screen_) return;

    // Clip the source to the picture; the destination shrinks in proportion.
    const std::int64_t pw = srcData->image.width(), ph = srcData->image.height();
    // Computed in 64 bits, so sx + sw cannot overflow. Example: sx = -10, sw = 50 on a
    // 30-pixel-wide picture gives cx0 = 0 and cx1 = 30.
    const std::int64_t cx0 = std::max<std::int64_t>(sx, 0), cy0 = std::max<std::int64_t>(sy, 0);
    const std::int64_t cx1 = std::min<std::int64_t>(std::int64_t(sx) + sw, pw);
    const std::int64_t cy1 = std::min<std::int64_t>(std::int64_t(sy) + sh, ph);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    const bool transparent = pic->Transparent() == 1;

    // The fast path needs a picture target, equal source and destination sizes, and no alpha on
    // either side.
    if (target_ && dw == sw && dh == sh && !srcData->hasAlpha && !target_->hasAlpha) {
        // Unscaled copy between RGB32 pictures: row copies, or for a
        // transparent picture copies of its runs of non-white pixels.
        std::int64_t dx0 = std::int64_t(x) + (cx0 - sx), dy0 = std::int64_t(y) + (cy0 - sy);
        std::int64_t srcX = cx0, srcY = cy0, w = cx1 - cx0, h = cy1 - cy0;
        // A destination starting left of or above the target skips that many source pixels.
        // Example: dx0 = -3 gives srcX + 3, w - 3, dx0 = 0.
        if (dx0 < 0) { srcX -= dx0; w += dx0; dx0 = 0; }
        if (dy0 < 0) { srcY -= dy0; h += dy0; dy0 = 0; }
        // Then clipped on the right and at the bottom to the target's size.
        w = std::min<std::int64_t>(w, width_ - dx0);
        h = std::min<std::int64_t>(h, height_ - dy0);
        if (w <= 0 || h <= 0) return;
        // The run table must be current before its pairs are read below.
        if (transparent) UpdateOpaqueRuns(*srcData);
        // Row r of the source rectangle starts at src + r * srcStride.
        QImage selfCopy;
        const QRgb* src;
        std::int64_t srcStride;
        // When a picture is drawn onto itself, source and destination rows can overlap. The source
        // rectangle is copied first, and src then points at the copy's first pixel.
        if (srcData == target_) {  // overlapping rows: copy the source first
            selfCopy = srcData->image.copy(int(srcX), int(srcY), int(w), int(h));
            src = reinterpret_cast<const QRgb*>(selfCopy.constBits());
            srcStride = selfCopy.bytesPerLine() / std::int64_t(sizeof(QRgb));
        } else {
            const QImage& image = srcData->image;
            srcStride = image.bytesPerLine() / std::int64_t(sizeof(QRgb));
            src = reinterpret_cast<const QRgb*>(image.constBits()) + srcY * srcStride + srcX;
        }
        QImage& dstImage = target_->image;
        const std::int64_t dstStride = dstImage.bytesPerLine() / std::int64_t(sizeof(QRgb));
        QRgb* dst = reinterpret_cast<QRgb*>(dstImage.bits()) + dy0 * dstStride + dx0;
        if (!transparent) {
            for (std::int64_t row = 0; row < h; ++row) CopyPixels(dst + row * dstStride, src + row * srcStride, w);
        } else {
            // Runs are in picture coordinates. Each one is cut to the columns srcX to srcX + w and
            // shifted by srcX. Example: the run (5,10) with srcX = 8 and w = 4 gives first = 8 and
            // last = 12, so 4 pixels go to d + 0.
            const std::uint32_t* rows = srcData->runRows.data();
            const std::uint32_t* runs = srcData->opaqueRuns.data();
            const std::int64_t end = srcX + w;
            for (std::int64_t row = 0; row < h; ++row) {
                const std::int64_t pictureRow = srcY + row;
                const QRgb* s = src + row * srcStride;
                QRgb* d = dst + row * dstStride;
                for (std::uint32_t i = rows[pictureRow]; i < rows[pictureRow + 1]; ++i) {
                    const std::int64_t first = std::max<std::int64_t>(runs[2 * i], srcX);
                    const std::int64_t last = std::min<std::int64_t>(std::int64_t(runs[2 * i]) + runs[2 * i + 1], end);
                    if (first < last) CopyPixels(d + (first - srcX), s + (first - srcX), last - first);
                }
            }
        }
        // Bumping the version makes the target's own caches stale before it is next used as a
        // source.
        ++target_->version;
        return;
    }

    // The destination follows the clipped source. Example: sx = 0, sw = 10, dw = 20 on a 5-wide
    // picture gives cx1 = 5, so the destination is 10 wide.
    const double scaleX = double(dw) / sw, scaleY = double(dh) / sh;
    QRectF dstRect(x + (cx0 - sx) * scaleX, y + (cy0 - sy) * scaleY, (cx1 - cx0) * scaleX, (cy1 - cy0) * scaleY);
    QRectF srcRect(double(cx0), double(cy0), double(cx1 - cx0), double(cy1 - cy0));
    QImage srcImage = transparent ? WhiteMasked(*srcData) : srcData->image;  // implicitly shared, no copy
    if (target_) {
        // A detached copy keeps drawImage from reading the image it is writing.
        if (srcData == target_) srcImage = srcImage.copy();
        QPainter p(&target_->image);
        p.drawImage(dstRect, srcImage, srcRect);
        ++target_->version;
    } else {
        screen_->painter.drawImage(dstRect, srcImage, srcRect);
    }
}

// On a picture the rectangle is clipped and filled with opaque ForeColor through direct writes. On
// the screen it goes to the painter.
void Graphics::FillRect(Int32 x, Int32 y, Int32 w, Int32 h) {
    if (w <= 0 || h <= 0) return;
    if (target_) {
        std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
        std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + w, width_);
        std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + h, height_);
        if (x0 >= x1 || y0 >= y1) return;
        const QRgb c = 0xFF000000u | QRgb(foreColor_);
        const std::int64_t stride = target_->image.bytesPerLine() / std::int64_t(sizeof(QRgb));
        QRgb* d = reinterpret_cast<QRgb*>(target_->image.bits()) + y0 * stride;
        for (std::int64_t row = y0; row < y1; ++row, d += stride) std::fill(d + x0, d + x1, c);
        ++target_->version;
    } else if (screen_) {
        screen_->painter.fillRect(QRect(x, y, w, h), ToQColor(foreColor_));
    }
}

// Four one-pixel-thick fills, one per edge. With w or h equal to 1 the edges overlap into a single
// line.
void Graphics::DrawRect(Int32 x, Int32 y, Int32 w, Int32 h) {
    if (w <= 0 || h <= 0) return;
    FillRect(x, y, w, 1);
    FillRect(x, y + h - 1, w, 1);
    FillRect(x, y, 1, h);
    FillRect(x + w - 1, y, 1, h);
}

// The Qt application must exist before fonts are made. The screen painter is saved and restored so
// this font and pen do not carry over to later drawing in the same Paint.
void Graphics::DrawString(const String& text, Int32 x, Int32 y) {
    EnsureGuiApp();
    auto draw = [&](QPainter& p) {
        p.setFont(MakeFont(textFont_, textSize_));
        p.setPen(ToQColor(foreColor_));
        p.drawText(QPoint(x, y), ToQt(text));
    };
    if (target_) {
        QPainter p(&target_->image);
        draw(p);
        ++target_->version;
    } else if (screen_) {
        screen_->painter.save();
        draw(screen_->painter);
        screen_->painter.restore();
    }
}

Int32 Graphics::StringWidth(const String& text) const {
    EnsureGuiApp();
    QFontMetrics fm(MakeFont(textFont_, textSize_));
    return fm.horizontalAdvance(ToQt(text));
}

Int32 Graphics::Pixel(Int32 x, Int32 y) const {
    if (!target_) return -1;
    const QImage& img = target_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return -1;
    // Alpha is dropped, so only 0xRRGGBB is returned.
    return static_cast<Int32>(img.pixel(x, y) & 0xFFFFFF);
}

void Graphics::SetPixel(Int32 x, Int32 y, Int32 rgb) {
    if (target_) {
        QImage& img = target_->image;
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
        // Always stored fully opaque, whatever bits lie above the 24 colour bits of rgb.
        img.setPixel(x, y, 0xFF000000u | QRgb(rgb & 0xFFFFFF));
        ++target_->version;
    } else if (screen_) {
        screen_->painter.fillRect(QRect(x, y, 1, 1), ToQColor(rgb));
    }
}

}  // namespace fw
