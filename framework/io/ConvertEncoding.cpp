#include "ConvertEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

#include "Utf8Sequence.h"

namespace fw {
namespace {

// An iconv descriptor, closed however the conversion ends.
class Converter {
public:
    // The Mac's Japanese encoding is Shift_JIS with Apple's additions; not
    // every iconv has it, so the nearest relatives stand in.
    Converter(TextEncoding from, TextEncoding to) {
        static const char* const japanese[] = {"MACJAPANESE", "SHIFT_JIS", "CP932"};
        for (const char* j : japanese) {
            const char* f = from == TextEncoding::UTF8 ? "UTF-8" : j;
            const char* t = to == TextEncoding::UTF8 ? "UTF-8" : j;
            cd_ = ::iconv_open(t, f);
            if (IsOpen()) return;
        }
    }
    ~Converter() {
        if (IsOpen()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return cd_; }

private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// Bytes of the character that starts at `p` (at least 1), so a character
// that cannot be converted is skipped whole.
size_t CharLength(TextEncoding enc, const char* p, size_t left) {
    if (enc == TextEncoding::UTF8) return DecodeUtf8(std::string_view(p, left), 0).Length;
    const auto b0 = static_cast<unsigned char>(p[0]);
    const bool lead = (b0 >= 0x81 && b0 <= 0x9F) || (b0 >= 0xE0 && b0 <= 0xFC);
    if (!lead || left < 2) return 1;
    const auto b1 = static_cast<unsigned char>(p[1]);
    return b1 >= 0x40 && b1 <= 0xFC && b1 != 0x7F ? 2 : 1;
}

// UTF-8 in, well-formed UTF-8 out: each malformed sequence becomes one "?".
String CleanUtf8(const String& text) {
    String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Sequence c = DecodeUtf8(text, i);
        if (c.Valid) out.append(text, i, c.Length);
        else out += '?';
        i += c.Length;
    }
    return out;
}

}  // namespace

String ConvertEncoding(const String& text, TextEncoding to) {
    return ConvertEncoding(text, TextEncoding::UTF8, to);
}

String ConvertEncoding(const String& text, TextEncoding from, TextEncoding to) {
    if (text.empty()) return text;
    // UTF-8 is cleaned first, so that iconv, whose idea of malformed UTF-8
    // is its own, only meets well-formed text.
    const String source = from == TextEncoding::UTF8 ? CleanUtf8(text) : text;
    if (from == to) return source;
    Converter converter(from, to);
    if (!converter.IsOpen()) return {};

    String out;
    out.reserve(source.size() * 2);
    char* in = const_cast<char*>(source.data());
    size_t inLeft = source.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t rc = ::iconv(converter.Handle(), &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: no such character in the target, or an invalid sequence;
        // EINVAL: the text ends inside a character.
        size_t skip = CharLength(from, in, inLeft);
        out += '?';
        in += skip;
        inLeft -= skip;
    }
    // Ends a stateful target's shift sequence.
    char* o = buf;
    size_t oLeft = sizeof buf;
    ::iconv(converter.Handle(), nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    return out;
}

}  // namespace fw
