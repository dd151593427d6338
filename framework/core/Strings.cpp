/*
 * Text and number helpers over UTF-8 byte strings. Val reads a leading decimal or radix number;
 * Format, Str and HexBits turn numbers into text. The B-suffixed functions work on raw bytes with
 * 1-based positions. The unsuffixed ones count characters by stepping through the bytes with
 * CharLength and ByteOffset, both built on DecodeUtf8. Case changes take a byte loop for pure
 * ASCII text and go through QString otherwise, while StrComp and InStr fold only ASCII letters, so
 * byte offsets in the folded copies match the originals.
 */
#include "Strings.h"

#include "Utf8Sequence.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fw {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only a–z change; every other byte, including bytes 0x80 and above, passes through, so folding
// never alters a multi-byte UTF-8 sequence.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Byte length of the UTF-8 character, or of the malformed sequence, that
// starts at s[i].
std::size_t CharLength(const String& s, std::size_t i) { return DecodeUtf8(s, i).Length; }

// Byte offset of character index (0-based) ch; s.size() past the end.
std::size_t ByteOffset(const String& s, std::int64_t ch) {
    // Steps one whole character at a time, so the result always lands on a character boundary: for
    // "é1" (é takes two bytes), ch 1 gives 2. A ch of zero or less gives 0.
    std::size_t i = 0;
    while (ch > 0 && i < s.size()) {
        i += CharLength(s, i);
        --ch;
    }
    return i;
}

// Empty text counts as ASCII.
bool AllAscii(const String& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

double Val(const String& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // A radix prefix needs '&' plus one more byte; a lone "&" falls through to the decimal scan,
    // finds no digits and gives 0.
    if (i + 1 < s.size() && s[i] == '&') {
        int radix = 0;
        switch (FoldAscii(s[i + 1])) {
            case 'H': radix = 16; break;
            case 'O': radix = 8; break;
            case 'B': radix = 2; break;
            default: break;
        }
        // An unknown letter after '&' gives 0 without trying a decimal reading.
        if (radix == 0) return 0;
        double v = 0;
        // Digits are read until the first one that is not valid in the radix: "&HFFz" gives 255,
        // "&B102" gives 2 (binary "10", stopping at '2'). The radix forms take no sign.
        for (i += 2; i < s.size(); ++i) {
            const char c = FoldAscii(s[i]);
            int d = -1;
            if (IsDigit(c)) d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= radix) break;
            v = v * radix + d;
        }
        return v;
    }
    // Take the longest prefix that reads as a decimal number, then convert it
    // with strtod (correct rounding, C locale for '.').
    const std::size_t start = i;
    // The sign is consumed before any digits, so "-" or "-." alone counts no digits and gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point count, so ".5" gives 0.5 and "5." gives 5.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // An exponent is taken only when a digit follows it: in "1e+" the index stays at 'e' and
        // the result is 1, while "2e3x" gives 2000.
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    // Only the scanned text reaches strtod, so forms strtod would read on its own are cut short:
    // "0x10" yields the prefix "0" and gives 0.
    String number = s.substr(start, i - start);
    // strtod follows the C locale unless the program changed it; Qt does not.
    double v = std::strtod(number.c_str(), nullptr);
    // -0.0 compares equal to 0, so "-0" returns plain 0.0.
    return v == 0 ? 0.0 : v;  // no negative zero
}

String Format(double value, const String& pattern) {
    // Split the pattern: prefix, number part, suffix.
    std::size_t first = pattern.find_first_of("0#.");
    // Without a '0', '#' or '.', the pattern comes back unchanged and the value is ignored.
    if (first == String::npos) return pattern;
    // For "$#,##0.00 kg" the body is "#,##0.00", the prefix "$" and the suffix " kg". A comma
    // before the first placeholder stays in the prefix.
    std::size_t last = pattern.find_last_of("0#.,");
    const String prefix = pattern.substr(0, first);
    const String suffix = pattern.substr(last + 1);
    const String body = pattern.substr(first, last - first + 1);
    // With no '.', substr(0, npos) takes the whole body as the integer part.
    const std::size_t dot = body.find('.');
    const String intPart = body.substr(0, dot);
    const String fracPart = dot == String::npos ? String() : body.substr(dot + 1);
    // Only '0's set a minimum count of integer digits. Any ',' in the integer part, wherever it
    // stands, turns on grouping by threes.
    int minInt = 0;
    bool grouping = false;
    for (char c : intPart) {
        if (c == '0') ++minInt;
        if (c == ',') grouping = true;
    }
    // In the fraction, '0's set the minimum number of digits and '0's plus '#'s the maximum; a
    // comma there is ignored.
    int fracMin = 0, fracMax = 0;
    for (char c : fracPart) {
        if (c == '0') ++fracMin, ++fracMax;
        if (c == '#') ++fracMax;
    }
    // NaN and the infinities are checked after the split so that they keep the prefix and suffix.
    if (std::isnan(value)) return prefix + "NaN" + suffix;
    if (std::isinf(value)) return prefix + (value < 0 ? "-INF" : "INF") + suffix;

    // Round half away from zero at fracMax decimals.
    const double scale = std::pow(10.0, fracMax);
    const bool negative = value < 0;
    // Rounding happens on the scaled magnitude: 3.14159 with "0.0#" (fracMax 2) becomes 314, and
    // -2.5 with "0" becomes 3 with a minus sign added later.
    double magnitude = std::round(std::fabs(value) * scale);
    char buf[400];
    // %.0f of a whole-valued double prints all its integer digits; even the largest double has
    // about 309, which the buffer holds.
    std::snprintf(buf, sizeof buf, "%.0f", magnitude);
    String digits = buf;
    // Pads so at least one integer digit exists: a magnitude of 5 with fracMax 2 becomes "005",
    // giving whole "0" and frac "05".
    if (static_cast<int>(digits.size()) <= fracMax) digits.insert(0, fracMax + 1 - digits.size(), '0');
    String whole = digits.substr(0, digits.size() - fracMax);
    String frac = digits.substr(digits.size() - fracMax);
    while (static_cast<int>(frac.size()) > fracMin && !frac.empty() && frac.back() == '0') frac.pop_back();
    // A zero integer part vanishes when the pattern has no integer '0': 0.5 with "#.00" gives
    // ".50".
    if (whole == "0" && minInt == 0) whole.clear();
    if (static_cast<int>(whole.size()) < minInt) whole.insert(0, minInt - whole.size(), '0');
    if (grouping) {
        String grouped;
        const int n = static_cast<int>(whole.size());
        for (int k = 0; k < n; ++k) {
            // A comma goes before every group of three counted from the right: "1234567" becomes
            // "1,234,567".
            if (k > 0 && (n - k) % 3 == 0) grouped += ',';
            grouped += whole[k];
        }
        whole = grouped;
    }
    String out = whole;
    // The point is written when fraction digits remain, or when the pattern requires fraction
    // digits.
    if (!frac.empty() || (dot != String::npos && fracMin > 0)) out += "." + frac;
    // 0 with "#.#" trims everything away and comes out as "."; 0 with "#" comes out empty, leaving
    // only the prefix and suffix.
    if (out.empty()) out = dot != String::npos && fracMax > 0 ? "." : "";
    // The sign follows the rounded magnitude, so -0.004 with "0.00" gives "0.00" and not "-0.00".
    if (negative && magnitude != 0) out.insert(0, "-");
    return prefix + out + suffix;
}

String Str(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buf[64];
    // Whole numbers below 1e15 print every digit, and zero loses the sign of -0.0. Other values
    // use %.7g, so 1.0/3 gives "0.3333333" and 1e20 gives "1e+20".
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
    } else {
        std::snprintf(buf, sizeof buf, "%.7g", value);
    }
    return buf;
}

String HexBits(std::uint64_t bits) {
    char buf[24];
    // No leading zeros are written; 0 gives "0".
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits));
    return buf;
}

Int32 LenB(const String& s) { return static_cast<Int32>(s.size()); }

String LeftB(const String& s, Int32 n) {
    if (n <= 0) return {};
    return s.substr(0, static_cast<std::size_t>(n));
}

String MidB(const String& s, Int32 start) {
    // MidB("abcdef", 3, 2) starts at byte index 2 and gives "cd". A start past the end gives empty
    // text.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (from >= s.size()) return {};
    return s.substr(from);
}

String MidB(const String& s, Int32 start, Int32 n) {
    if (n <= 0) return {};
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (from >= s.size()) return {};
    return s.substr(from, static_cast<std::size_t>(n));
}

String RightB(const String& s, Int32 n) {
    if (n <= 0) return {};
    const auto count = static_cast<std::size_t>(n);
    // A count of at least the length returns the whole text.
    if (count >= s.size()) return s;
    return s.substr(s.size() - count);
}

Int32 AscB(const String& s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

// Only the low eight bits are kept: 321 gives the byte 65 ('A').
String ChrB(Int32 byte) { return String(1, static_cast<char>(byte & 0xFF)); }

Int32 Len(const String& s) {
    Int32 n = 0;
    // Advancing by CharLength makes a malformed sequence count as one character.
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) ++n;
    return n;
}

String Left(const String& s, Int32 n) {
    if (n <= 0) return {};
    // An n beyond the character count returns the whole text, because ByteOffset stops at the end.
    return s.substr(0, ByteOffset(s, n));
}

String Mid(const String& s, Int32 start) {
    const std::size_t from = ByteOffset(s, start < 1 ? 0 : start - 1);
    return s.substr(from);
}

String Mid(const String& s, Int32 start, Int32 n) {
    if (n <= 0) return {};
    const std::size_t from = ByteOffset(s, start < 1 ? 0 : start - 1);
    const String rest = s.substr(from);
    // The n characters are counted afresh within the rest, starting from its first byte.
    return rest.substr(0, ByteOffset(rest, n));
}

String Right(const String& s, Int32 n) {
    if (n <= 0) return {};
    // Counts the characters first, then skips len - n of them from the front.
    const Int32 len = Len(s);
    if (n >= len) return s;
    return s.substr(ByteOffset(s, len - n));
}

Int32 Asc(const String& s) {
    if (s.empty()) return 0;
    const Utf8Sequence c = DecodeUtf8(s, 0);
    // When the sequence is malformed, the lone first byte is returned, a value from 0x80 to 0xFF.
    return c.Valid ? static_cast<Int32>(c.CodePoint) : static_cast<unsigned char>(s[0]);
}

String Chr(Int32 cp) {
    String out;
    // Negative values, values above U+10FFFF and surrogates give empty text. Otherwise the
    // standard 1–4 byte UTF-8 layout is built: 0xE9 gives the bytes C3 A9.
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

String Uppercase(const String& s) {
    if (AllAscii(s)) {
        String out = s;
        for (char& c : out) c = FoldAscii(c);
        return out;
    }
    // Qt's Unicode case mapping can change the byte length of the text.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

String Lowercase(const String& s) {
    if (AllAscii(s)) {
        String out = s;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

Int32 StrComp(const String& a, const String& b, Int32 mode) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Any mode other than 0 folds ASCII letters. Bytes compare unsigned, so UTF-8 lead bytes
        // sort after all ASCII. When one text is a prefix of the other, the shorter one comes
        // first.
        auto x = static_cast<unsigned char>(mode == 0 ? a[i] : FoldAscii(a[i]));
        auto y = static_cast<unsigned char>(mode == 0 ? b[i] : FoldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

Int32 InStrB(Int32 start, const String& s, const String& find) {
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    // A start of exactly one past the end is allowed, so InStrB(4, "abc", "") gives 4.
    if (from > s.size()) return 0;
    const std::size_t at = s.find(find, from);
    return at == String::npos ? 0 : static_cast<Int32>(at) + 1;
}

Int32 InStrB(const String& s, const String& find) { return InStrB(1, s, find); }

Int32 InStr(Int32 start, const String& s, const String& find) {
    String hay = s, needle = find;
    for (char& c : hay) c = FoldAscii(c);
    for (char& c : needle) c = FoldAscii(c);
    // FoldAscii never changes lengths, so byte offsets in hay and needle are also offsets in s.
    const std::size_t from = ByteOffset(hay, start < 1 ? 0 : start - 1);
    // A start past the text gives 0. The exception is an empty find starting one past the last
    // character, which goes on to the search and yields Len(s) + 1.
    if (start > 1 && from >= hay.size() && !(find.empty() && start - 1 == Len(s))) return 0;
    // Only a match that starts and ends on character boundaries counts: a
    // needle that is part of a multi-byte character is not in the text.
    std::vector<bool> boundary(s.size() + 1, false);
    // Each character's first byte is marked, plus the end, so a match must both start and end on a
    // mark.
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) boundary[i] = true;
    boundary[s.size()] = true;
    for (std::size_t at = hay.find(needle, from); at != String::npos; at = hay.find(needle, at + 1)) {
        // The byte offset is turned back into a character position: "éa" with find "A" matches at
        // byte 2, and Len("é") + 1 gives 2.
        if (boundary[at] && boundary[at + needle.size()]) return Len(s.substr(0, at)) + 1;
    }
    return 0;
}

Int32 InStr(const String& s, const String& find) { return InStr(1, s, find); }

}  // namespace fw
