#include "ConvertEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace fw {
namespace {

// The Mac's Japanese encoding is Shift_JIS with Apple's additions; not every
// iconv has it, so the nearest relatives stand in.
iconv_t OpenConverter(TextEncoding from, TextEncoding to) {
    static const char* const japanese[] = {"MACJAPANESE", "SHIFT_JIS", "CP932"};
    for (const char* j : japanese) {
        const char* f = from == TextEncoding::UTF8 ? "UTF-8" : j;
        const char* t = to == TextEncoding::UTF8 ? "UTF-8" : j;
        iconv_t cd = ::iconv_open(t, f);
        if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
    }
    return reinterpret_cast<iconv_t>(-1);
}

// Bytes of the character that starts at `p` (at least 1), so a character
// that cannot be converted is skipped whole.
size_t CharLength(TextEncoding enc, const unsigned char* p, size_t left) {
    size_t n = 1;
    if (enc == TextEncoding::UTF8) {
        if (p[0] >= 0xF0 && p[0] <= 0xF4) n = 4;
        else if (p[0] >= 0xE0) n = 3;
        else if (p[0] >= 0xC2 && p[0] <= 0xDF) n = 2;
        for (size_t i = 1; i < n; ++i)
            if (i >= left || (p[i] & 0xC0) != 0x80) return i;
    } else {
        bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
        if (lead && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F) n = 2;
    }
    return n;
}

// Length of the well-formed UTF-8 character at p (a code point up to
// U+10FFFF, shortest form, no surrogate); else the length of its longest
// well-formed beginning, at least 1, which stands for one invalid sequence.
size_t Utf8Sequence(const unsigned char* p, size_t left, bool& valid) {
    const unsigned char b = p[0];
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b < 0x80) n = 1;
    else if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    }
    valid = false;
    if (n == 0) return 1;
    for (size_t i = 1; i < n; ++i) {
        const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (i >= left || p[i] < min || p[i] > max) return i;
    }
    valid = true;
    return n;
}

// UTF-8 in, well-formed UTF-8 out.
String CleanUtf8(const String& text) {
    String out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        bool valid = false;
        const size_t n = Utf8Sequence(p + i, text.size() - i, valid);
        if (valid) out.append(text, i, n);
        else out += '?';
        i += n;
    }
    return out;
}

}  // namespace

String ConvertEncoding(const String& text, TextEncoding to) {
    return ConvertEncoding(text, TextEncoding::UTF8, to);
}

String ConvertEncoding(const String& text, TextEncoding from, TextEncoding to) {
    if (text.empty()) return text;
    if (from == to) return from == TextEncoding::UTF8 ? CleanUtf8(text) : text;
    iconv_t cd = OpenConverter(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};

    String out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t rc = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: no such character in the target, or an invalid sequence;
        // EINVAL: the text ends inside a character.
        size_t skip = CharLength(from, reinterpret_cast<const unsigned char*>(in), inLeft);
        out += '?';
        in += skip;
        inLeft -= skip;
    }
    // Ends a stateful target's shift sequence.
    char* o = buf;
    size_t oLeft = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    ::iconv_close(cd);
    return out;
}

}  // namespace fw
