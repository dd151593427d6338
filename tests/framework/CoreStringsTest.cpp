/*
 * Checks fw's string, number-formatting and small maths helpers against tables of inputs and
 * expected results. The byte functions (LenB, MidB, InStrB and the like) count raw bytes of the
 * UTF-8 text. The character functions (Len, Mid, InStr, Asc, Chr) count decoded characters, and a
 * byte that starts no valid sequence counts as one character. Positions are 1-based, and
 * out-of-range counts or positions give an empty result or 0 instead of failing.
 */
#include <gtest/gtest.h>

#include <string>

#include "Strings.h"

using fw::String;

namespace {

// Val skips leading blanks and reads only the longest number at the start, so "12abc" gives 12 and
// "1 2" gives 1. An exponent counts only when digits follow it, so "7e+" is 7. &H, &O and &B read
// hex, octal and binary up to the first invalid digit: "&B102" reads "10" and gives 2, while
// "&HG1" and the unknown "&X1" give 0.
TEST(StringsTest, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"123", 123},       {"007", 7},          {"  42", 42},         {"\t-3.5", -3.5},
        {"+8", 8},          {"12abc", 12},       {"1.5e3", 1500},      {"2E-2x", 0.02},
        {"7e", 7},          {"7e+", 7},          {".25", 0.25},        {"5.", 5},
        {"", 0},            {"abc", 0},          {"-", 0},             {".", 0},
        {"-0", 0},          {"x12", 0},          {"1 2", 1},           {"&HFF", 255},
        {"&h0a", 10},       {"&H", 0},           {"&HG1", 0},          {"&O17", 15},
        {"&B101", 5},       {"&B102", 2},        {"&X1", 0},           {"999999999999", 999999999999.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(fw::Val(c.text), c.value) << '"' << c.text << '"';
    // Besides comparing equal to 0, the result for "-0" must be a positive zero.
    EXPECT_FALSE(std::signbit(fw::Val("-0")));
}

TEST(StringsTest, FormatPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {0, "0", "0"},
        {7, "000", "007"},
        {123, "000", "123"},
        {1234, "000", "1234"},  // more digits than the pattern: all kept
        {42, "0000", "0042"},
        {9999, "0000", "9999"},
        {1, "000000", "000001"},
        {900001, "000000", "900001"},
        {2147483647, "0000000000", "2147483647"},
        {-5, "000", "-005"},
        {-5, "0000000000", "-0000000005"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {-0.4, "0", "0"},
        {1234567, "#,##0", "1,234,567"},
        {3.14159, "0.00", "3.14"},
        {0.5, "#.##", ".5"},
        {12, "#", "12"},
        {1.005e3, "0.0", "1005.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::Format(c.value, c.pattern), c.text) << c.value << " with \"" << c.pattern << '"';
}

// Str drops the ".0" of whole doubles and the sign of negative zero, and shows 1/3 with seven
// significant digits. Hex writes uppercase digits without leading zeros and shows a negative Int32
// as its 32-bit two's complement, so -1 is eight F's.
TEST(StringsTest, NumbersToText) {
    EXPECT_EQ(fw::Str(0), "0");
    EXPECT_EQ(fw::Str(17), "17");
    EXPECT_EQ(fw::Str(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(fw::Str(12.0), "12");
    EXPECT_EQ(fw::Str(-0.0), "0");
    EXPECT_EQ(fw::Str(0.25), "0.25");
    EXPECT_EQ(fw::Str(1.0 / 3), "0.3333333");
    EXPECT_EQ(fw::CStr(fw::Int32{5}), "5");
    struct HexCase {
        fw::Int32 value;
        const char* text;
    } hexes[] = {{0, "0"}, {5, "5"}, {10, "A"}, {255, "FF"}, {4096, "1000"}, {-1, "FFFFFFFF"}};
    for (const HexCase& c : hexes) EXPECT_EQ(fw::Hex(c.value), c.text) << c.value;
    EXPECT_EQ(fw::Hex(std::uint8_t{200}), "C8");
}

// A byte position may fall inside a character: MidB(s, 4, 1) returns the middle byte of the
// three-byte character on its own. Start 0 acts like start 1, and a start past the end or a length
// of 0 gives "". RightB of "00" + Hex pads a hex number to two digits.
TEST(StringsTest, ByteFunctions) {
    const String s = "ab\xE3\x81\x82" "cd";  // "abあcd": 7 bytes
    EXPECT_EQ(fw::LenB(s), 7);
    EXPECT_EQ(fw::LenB(""), 0);
    struct Case {
        const char* what;
        String got;
        String want;
    } cases[] = {
        {"LeftB 2", fw::LeftB(s, 2), "ab"},
        {"LeftB 0", fw::LeftB(s, 0), ""},
        {"LeftB -1", fw::LeftB(s, -1), ""},
        {"LeftB past end", fw::LeftB(s, 99), s},
        {"MidB 1", fw::MidB(s, 1), s},
        {"MidB 3 3", fw::MidB(s, 3, 3), "\xE3\x81\x82"},
        {"MidB 4 1", fw::MidB(s, 4, 1), "\x81"},
        {"MidB 6", fw::MidB(s, 6), "cd"},
        {"MidB 7 5", fw::MidB(s, 7, 5), "d"},
        {"MidB 8", fw::MidB(s, 8), ""},
        {"MidB 8 1", fw::MidB(s, 8, 1), ""},
        {"MidB 1 0", fw::MidB(s, 1, 0), ""},
        {"MidB 0 2", fw::MidB(s, 0, 2), "ab"},
        {"RightB 2", fw::RightB(s, 2), "cd"},
        {"RightB 99", fw::RightB(s, 99), s},
        {"RightB 0", fw::RightB(s, 0), ""},
        {"RightB of 00+Hex", fw::RightB("00" + fw::Hex(10), 2), "0A"},
        {"ChrB 0x82", fw::ChrB(0x82), "\x82"},
        {"ChrB 0", fw::ChrB(0), String(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // AscB gives the first byte as an unsigned value, 0xE3 here, and 0 for empty text.
    EXPECT_EQ(fw::AscB("\xE3\x81\x82"), 0xE3);
    EXPECT_EQ(fw::AscB(""), 0);
}

// Chr encodes a code point as one to four UTF-8 bytes and gives "" for a negative value or a
// surrogate. Asc decodes the first character and falls back to its first byte when the sequence is
// cut short ("\xE3\x80" gives 0xE3). The case functions change ASCII letters and keep the
// three-byte character intact.
TEST(StringsTest, CharacterFunctions) {
    const String s = "Zorvelo\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A";  // "Zorveloの設定"
    EXPECT_EQ(fw::Len(s), 10);
    EXPECT_EQ(fw::Len(""), 0);
    EXPECT_EQ(fw::Len("\xFF" "a"), 2);  // a stray byte counts as one character
    struct Case {
        const char* what;
        String got;
        String want;
    } cases[] = {
        {"Left 8", fw::Left(s, 8), "Zorvelo\xE3\x81\xAE"},
        {"Left 0", fw::Left(s, 0), ""},
        {"Left 99", fw::Left(s, 99), s},
        {"Left Len-1", fw::Left(s, fw::Len(s) - 1), "Zorvelo\xE3\x81\xAE\xE8\xA8\xAD"},
        {"Mid 9", fw::Mid(s, 9), "\xE8\xA8\xAD\xE5\xAE\x9A"},
        {"Mid 8 2", fw::Mid(s, 8, 2), "\xE3\x81\xAE\xE8\xA8\xAD"},
        {"Mid 11", fw::Mid(s, 11), ""},
        {"Right 1", fw::Right(s, 1), "\xE5\xAE\x9A"},
        {"Chr 13", fw::Chr(13), "\r"},
        {"Chr 0x3000", fw::Chr(0x3000), "\xE3\x80\x80"},
        {"Chr 0x1F600", fw::Chr(0x1F600), "\xF0\x9F\x98\x80"},
        {"Chr 0xE9", fw::Chr(0xE9), "\xC3\xA9"},
        {"Chr -1", fw::Chr(-1), ""},
        {"Chr surrogate", fw::Chr(0xD800), ""},
        {"Uppercase t", fw::Uppercase("t"), "T"},
        {"Uppercase mixed", fw::Uppercase("aZ1\xE3\x81\xAE" "b"), "AZ1\xE3\x81\xAE" "B"},
        {"Lowercase", fw::Lowercase("AbC"), "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    struct AscCase {
        String text;
        fw::Int32 code;
    } ascs[] = {{"", 0}, {"A", 65}, {"\r", 13}, {"\x1C", 28}, {"\xE3\x80\x80x", 0x3000}, {"\xC3\xA9", 0xE9},
                {"\xF0\x9F\x98\x80", 0x1F600}, {"\xE3\x80", 0xE3}};
    for (const AscCase& c : ascs) EXPECT_EQ(fw::Asc(c.text), c.code) << c.code;
    // The round trip takes code points on both sides of the two-, three- and four-byte boundaries,
    // plus the highest one.
    for (fw::Int32 code : {1, 3, 27, 127, 0xFF, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF})
        EXPECT_EQ(fw::Asc(fw::Chr(code)), code) << code;
}

// StrComp returns -1, 0 or 1. Mode 0 compares bytes as unsigned values, so "ABC" sorts before
// "abc", "\xFF" sorts after "a", and bytes after an embedded NUL still count. Mode 1 ignores case.
TEST(StringsTest, CompareAndSearch) {
    struct Case {
        String a, b;
        fw::Int32 mode, result;
    } cases[] = {
        {"", "", 0, 0},         {"abc", "abc", 0, 0},     {"abc", "abd", 0, -1},  {"abd", "abc", 0, 1},
        {"ab", "abc", 0, -1},   {"abc", "ab", 0, 1},      {"ABC", "abc", 0, -1},  {"ABC", "abc", 1, 0},
        {"\xFF", "a", 0, 1},    {String("a\0b", 3), String("a\0c", 3), 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::StrComp(c.a, c.b, c.mode), c.result) << c.a << " vs " << c.b;

    EXPECT_EQ(fw::InStr("Hello", "l"), 3);
    // InStr ignores letter case, so "LO" is found at 4. InStrB matches case exactly, so "AB" in
    // "abAB" is found at 3, not 1.
    EXPECT_EQ(fw::InStr("Hello", "LO"), 4);
    EXPECT_EQ(fw::InStr(4, "Hello", "l"), 4);
    EXPECT_EQ(fw::InStr("Hello", "z"), 0);
    EXPECT_EQ(fw::InStr("\xE3\x81\xAE" "ab", "b"), 3);  // counts characters
    EXPECT_EQ(fw::InStrB("\xE3\x81\xAE" "ab", "b"), 5);  // counts bytes
    EXPECT_EQ(fw::InStrB("abAB", "AB"), 3);

    // A match counts only where it starts and ends on character boundaries,
    // so the answer is always a character position within the text.
    struct InStrCase {
        fw::Int32 start;
        String s, find;
        fw::Int32 result;
    } finds[] = {
        {1, "\xC3\xA9", "\xA9", 0},                        // tail byte of one character
        {1, "\xC3\xA9", "\xC3", 0},                        // lead byte of one character
        {1, "\xE3\x81\xAE\xE3\x81\xAE", "\xAE\xE3", 0},    // straddles two characters
        {1, "\xE3\x81\xAEx\xC3\xA9", "\xA9", 0},
        {1, "\xC3\xA9\xC3\xA9", "\xC3\xA9", 1},
        {2, "\xC3\xA9\xC3\xA9", "\xC3\xA9", 2},
        {1, "a\xFF" "b", "\xFF", 2},                        // a stray byte is a character of its own
        {1, "\xC3\xA9" "a\xA9", "\xA9", 3},                  // the first match is inside a character
        {3, "ab", "", 3},
        {4, "ab", "", 0},
    };
    // An empty search text matches at the start position while that is at most Len + 1 ("ab" from
    // 3 gives 3); beyond that it gives 0.
    for (const InStrCase& c : finds) {
        const fw::Int32 at = fw::InStr(c.start, c.s, c.find);
        EXPECT_EQ(at, c.result) << c.start << " " << c.s << " / " << c.find;
        EXPECT_LE(at, fw::Len(c.s) + 1);
    }
}

// Round, like Format, rounds halves away from zero.
TEST(StringsTest, Math) {
    EXPECT_EQ(fw::Abs(-2.5), 2.5);
    EXPECT_EQ(fw::Max(3, 7), 7);
    EXPECT_EQ(fw::Min(-1.5, 0.5), -1.5);
    EXPECT_EQ(fw::Round(2.5), 3);
    EXPECT_EQ(fw::Round(-2.5), -3);
    EXPECT_EQ(fw::Round(2.49), 2);
}

}  // namespace
