/*
 * Tests ConvertEncoding and the character functions Len, Mid, Left and Right: round trips through
 * MacJapanese, '?' in place of what cannot be converted, one shared way of cutting malformed
 * UTF-8, and converters that are closed even when an allocation throws. The iconv_open and
 * iconv_close defined here wrap the next definitions found by dlsym and keep openConverters, which
 * every conversion must bring back to zero.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iconv.h>

#include <new>
#include <vector>

#include "AllocationCounter.h"
#include "ConvertEncoding.h"
#include "Strings.h"

using namespace fw;

// The conversion's iconv descriptors are counted here: these two stand in
// for the C library's, which they call.
namespace {
// Raised only by a successful iconv_open and lowered by every iconv_close, so a conversion that
// closes what it opens leaves it unchanged.
int openConverters = 0;
}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    using Open = iconv_t (*)(const char*, const char*);
    // A function-local static, so the lookup runs once; RTLD_NEXT finds the next definition after
    // this one, so the wrapper does not call itself.
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    iconv_t cd = real(to, from);
    // (iconv_t)-1 is iconv_open's failure value; a failed open gives nothing to close, so it is
    // not counted.
    if (cd != reinterpret_cast<iconv_t>(-1)) ++openConverters;
    return cd;
}

extern "C" int iconv_close(iconv_t cd) {
    using Close = int (*)(iconv_t);
    static const auto real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "iconv_close"));
    // Lowered before the real close runs, whatever that call returns.
    --openConverters;
    return real(cd);
}

TEST(IoConvertEncoding, JapaneseNameRoundTripsThroughMacJapanese) {
    const String name = "Zorveloの設定";
    const String sjis = ConvertEncoding(name, Encodings::MacJapanese);
    EXPECT_EQ(sjis, String("Zorvelo\x82\xCC\x90\xDD\x92\xE8"));
    // Converting the Shift_JIS bytes back to UTF-8 must give the original name exactly.
    EXPECT_EQ(ConvertEncoding(sjis, Encodings::MacJapanese, Encodings::UTF8), name);
    // Empty text stays empty and plain ASCII passes through unchanged.
    EXPECT_EQ(ConvertEncoding("", Encodings::MacJapanese), "");
    EXPECT_EQ(ConvertEncoding("plain ASCII 123", Encodings::MacJapanese), "plain ASCII 123");
}

TEST(IoConvertEncoding, WhatCannotBeConvertedBecomesQuestionMarks) {
    struct Case {
        const char* what;
        String text;
        TextEncoding from, to;
        String expected;
    };
    // In the first case the whole four-byte emoji becomes a single '?', not one per byte; the
    // UTF-8 to UTF-8 cases check that valid text, up to the largest code point, is kept.
    const Case cases[] = {
        {"emoji has no Shift_JIS form", "a\xF0\x9F\x98\x80" "b", TextEncoding::UTF8, TextEncoding::MacJapanese, "a?b"},
        {"accented letter has none", "caf\xC3\xA9", TextEncoding::UTF8, TextEncoding::MacJapanese, "caf?"},
        {"Shift_JIS lead byte at the end", "x\x82", TextEncoding::MacJapanese, TextEncoding::UTF8, "x?"},
        {"largest code point kept", "a\xF4\x8F\xBF\xBF" "b", TextEncoding::UTF8, TextEncoding::UTF8,
         "a\xF4\x8F\xBF\xBF" "b"},
        {"valid text unchanged", "Zorvelo\xE3\x81\xAE\xF0\x9F\x98\x80", TextEncoding::UTF8, TextEncoding::UTF8,
         "Zorvelo\xE3\x81\xAE\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConvertEncoding(c.text, c.from, c.to), c.expected);
    }
}

// Malformed UTF-8, cut into its characters and malformed sequences (each
// malformed sequence is its maximal subpart: the longest beginning of a
// well-formed character). The character functions, the conversion to
// Shift_JIS and the UTF-8 clean-up must all cut the text the same way.
TEST(IoConvertEncoding, EveryReaderCutsMalformedUtf8TheSameWay) {
    struct Piece {
        String bytes;
        bool malformed;
    };
    // ok marks a piece that is one whole character; bad marks a malformed sequence that must count
    // as one character and become one '?'.
    const auto ok = [](const char* s) { return Piece{s, false}; };
    const auto bad = [](const char* s) { return Piece{s, true}; };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"overlong three-byte form", {ok("a"), bad("\xE0"), bad("\x80"), bad("\x80"), ok("b")}},
        {"overlong two-byte form", {ok("a"), bad("\xC0"), bad("\xAF"), ok("b")}},
        {"lead byte C1", {bad("\xC1"), bad("\xBF")}},
        {"overlong four-byte form", {bad("\xF0"), bad("\x80"), bad("\x80"), bad("\xAF")}},
        {"high surrogate", {ok("a"), bad("\xED"), bad("\xA0"), bad("\x80"), ok("b")}},
        {"low surrogate", {bad("\xED"), bad("\xBF"), bad("\xBF")}},
        {"above U+10FFFF", {ok("a"), bad("\xF4"), bad("\x90"), bad("\x80"), bad("\x80"), ok("b")}},
        {"lead byte F5", {ok("a"), bad("\xF5"), bad("\x80"), bad("\x80"), bad("\x80"), ok("b")}},
        {"lead bytes FE and FF", {bad("\xFE"), ok("x"), bad("\xFF")}},
        {"five-byte form", {bad("\xF8"), bad("\x88"), bad("\x80"), bad("\x80"), bad("\x80")}},
        {"three-byte character cut by the end", {ok("a"), bad("\xE3\x81")}},
        {"three-byte character cut by a letter", {bad("\xE3\x81"), ok("b")}},
        {"four-byte character cut by a letter", {bad("\xF0\x9F\x98"), ok("x")}},
        {"lead byte before a whole character", {bad("\xE3"), ok("\xE3\x81\xAE"), ok("z")}},
        {"stray continuation bytes", {bad("\x80"), ok("a"), bad("\xBF"), bad("\xBF"), ok("b")}},
        {"continuation byte after a whole character", {ok("\xC3\xA9"), bad("\xA9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String text, cleaned, sjis;
        for (const Piece& p : c.pieces) {
            text += p.bytes;
            cleaned += p.malformed ? "?" : p.bytes;
            // Each valid piece is converted on its own, so the expected Shift_JIS text is built
            // from the same cuts.
            sjis += p.malformed ? "?" : ConvertEncoding(p.bytes, Encodings::MacJapanese);
        }
        EXPECT_EQ(Len(text), static_cast<Int32>(c.pieces.size()));
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(Mid(text, static_cast<Int32>(i) + 1, 1), c.pieces[i].bytes) << "character " << i + 1;
        EXPECT_EQ(Left(text, 1), c.pieces[0].bytes);
        EXPECT_EQ(Right(text, 1), c.pieces.back().bytes);
        // A conversion from UTF-8 to UTF-8 serves as the clean-up: valid characters are kept and
        // each malformed piece becomes one '?'.
        EXPECT_EQ(ConvertEncoding(text, Encodings::UTF8, Encodings::UTF8), cleaned);
        EXPECT_EQ(ConvertEncoding(text, Encodings::MacJapanese), sjis);
    }
}

// A conversion cut short by a failed allocation closes its converter all the
// same: every allocation of the conversion is made to fail in turn.
TEST(IoConvertEncoding, AFailedAllocationLeavesNoConverterOpen) {
    const String text = "Zorvelo\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A\xF0\x9F\x98\x80";
    // Worked out before any failure is set, and its converter must already be closed by the time
    // of the next check.
    const String expected = ConvertEncoding(text, Encodings::MacJapanese);
    ASSERT_EQ(openConverters, 0);
    int failures = 0;
    // n rises from 0 and the loop ends at the first attempt that throws no bad_alloc.
    for (long n = 0;; ++n) {
        FailAllocationAfter(n);
        String got;
        bool failed = false;
        try {
            got = ConvertEncoding(text, Encodings::MacJapanese);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Set back to -1 before the checks, so they run with that setting.
        FailAllocationAfter(-1);
        EXPECT_EQ(openConverters, 0) << "allocation " << n << " failed";
        if (!failed) {
            EXPECT_EQ(got, expected);
            break;
        }
        ++failures;
    }
    // At least one attempt must have thrown, or no failed allocation was tested.
    EXPECT_GT(failures, 0);
}
