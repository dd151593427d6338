#include "Picture.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <QBuffer>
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

// No picture file of ours comes near this.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The CRC-32 that PNG chunks carry.
std::uint32_t Crc32(const unsigned char* p, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool IsPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

// Every chunk whole and matching its checksum, up to the end chunk. Only
// such files reach the decoder, so a cut or damaged file gives nil quietly
// instead of the decoder's own complaints on stderr.
bool CompletePng(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    std::size_t at = 8;
    while (size - at >= 12) {
        const std::uint32_t length = BigEndian32(p + at);
        if (length > size - at - 12) return false;
        const unsigned char* type = p + at + 4;
        if (Crc32(type, length + 4) != BigEndian32(type + 4 + length)) return false;
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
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
    QFile file(ToQt(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return nullptr;
    QBuffer buffer;
    buffer.setData(file.readAll());
    if (IsPng(buffer.data()) && !CompletePng(buffer.data())) return nullptr;
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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

void Picture::SetTransparent(Int32 t) {
    transparent_ = t;
    // Worked out now rather than in the first frame that draws it.
    if (t == 1 && !data_->hasAlpha && !data_->image.isNull()) UpdateOpaqueRuns(*data_);
}

Ref<Graphics> Picture::Graphics() {
    if (!graphics_ && !data_->image.isNull()) graphics_ = New<fw::Graphics>(data_);
    return graphics_;
}

Int32 Picture::Pixel(Int32 x, Int32 y) const {
    const QImage& img = data_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return -1;
    return static_cast<Int32>(img.pixel(x, y) & 0xFFFFFF);
}

namespace {
// The offset of the first row in which two images of one size and format
// differ; their size in bytes when none does.
std::size_t FirstDifference(const QImage& a, const QImage& b) {
    const std::size_t stride = std::size_t(a.bytesPerLine());
    const std::size_t size = stride * std::size_t(a.height());
    const uchar* pa = a.constBits();
    const uchar* pb = b.constBits();
    std::size_t row = 0;
    while (row < size && std::memcmp(pa + row, pb + row, stride) == 0) row += stride;
    return row;
}

bool Alike(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.format() == b.format() && a.bytesPerLine() == b.bytesPerLine();
}
}  // namespace

bool Picture::TakePixels(const Picture& source) {
    QImage& to = data_->image;
    const QImage& from = source.data_->image;
    if (!Alike(to, from)) {
        to = from.copy();
        data_->hasAlpha = source.data_->hasAlpha;
        ++data_->version;
        return true;
    }
    // Rows are compared up to the first that differs; from there on copied.
    const std::size_t size = std::size_t(from.bytesPerLine()) * std::size_t(from.height());
    const std::size_t row = FirstDifference(to, from);
    if (row == size) return false;
    std::memcpy(to.bits() + row, from.constBits() + row, size - row);
    ++data_->version;
    return true;
}

std::uint64_t Picture::Version() const { return data_->version; }

}  // namespace fw
