#include "Picture.h"

#include <QFile>
#include <QImageReader>

#include "Graphics.h"
#include "GuiPrivate.h"

namespace fw {

namespace {
// Beyond this a picture is refused rather than risking an allocation that
// takes the machine down (64 Mpixel = 256 MB).
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
constexpr Int32 kMaxSide = 32767;

std::shared_ptr<PictureData> MakeData(Int32 w, Int32 h) {
    auto d = std::make_shared<PictureData>();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return d;
    if (static_cast<std::int64_t>(w) * h > kMaxPixels) return d;
    d->image = QImage(w, h, QImage::Format_RGB32);
    if (!d->image.isNull()) d->image.fill(0xFFFFFFFFu);
    return d;
}

Int32 NormalDepth(Int32 depth) {
    return (depth == 1 || depth == 8 || depth == 16 || depth == 24) ? depth : 32;
}
}  // namespace

Picture::Picture(Int32 width, Int32 height, Int32 depth)
    : data_(MakeData(width, height)), depth_(NormalDepth(depth)) {}

Picture::Picture(std::shared_ptr<PictureData> data, Int32 depth) : data_(std::move(data)), depth_(depth) {}

Picture::~Picture() = default;

Ref<Picture> Picture::Create(Int32 width, Int32 height, Int32 depth) {
    auto p = New<Picture>(width, height, depth);
    if (p->data_->image.isNull()) return nullptr;
    return p;
}

Ref<Picture> Picture::Load(const String& path) {
    QImageReader reader(ToQt(path));
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > kMaxPixels) return nullptr;
    QImage img = reader.read();
    if (img.isNull()) return nullptr;
    auto d = std::make_shared<PictureData>();
    d->hasAlpha = img.hasAlphaChannel();
    d->image = img.convertToFormat(d->hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (d->image.isNull()) return nullptr;
    Int32 depth = d->hasAlpha ? 32 : (img.depth() >= 24 ? 32 : img.depth() <= 1 ? 1 : 8);
    return Ref<Picture>(std::shared_ptr<Picture>(new Picture(std::move(d), depth)));
}

Int32 Picture::Width() const { return data_->image.width(); }
Int32 Picture::Height() const { return data_->image.height(); }

void Picture::SetTransparent(Int32 t) { transparent_ = t; }

Ref<Graphics> Picture::Graphics() {
    if (!graphics_ && !data_->image.isNull()) graphics_ = New<fw::Graphics>(data_);
    return graphics_;
}

Int32 Picture::Pixel(Int32 x, Int32 y) const {
    const QImage& img = data_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return -1;
    return static_cast<Int32>(img.pixel(x, y) & 0xFFFFFF);
}

}  // namespace fw
