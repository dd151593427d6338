#include "Utf8Sequence.h"

namespace fw {

Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) {
    if (at >= text.size()) return {};
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) return {1, true, b};

    std::size_t n = 0;
    char32_t cp = 0;
    // The second byte's range rules out overlong forms (E0, F0), surrogates
    // (ED) and code points above U+10FFFF (F4) at the first byte they show.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {1, false, 0};  // a continuation byte, or a lead byte that starts nothing
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (at + k >= text.size()) return {k, false, 0};
        const auto c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {k, false, 0};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {n, true, cp};
}

}  // namespace fw
