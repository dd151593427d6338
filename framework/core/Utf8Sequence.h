#pragma once

#include <cstddef>
#include <string_view>

namespace fw {

// One step through UTF-8 text: the well-formed character that starts at a
// byte, or one malformed sequence. Every reader of UTF-8 in the program
// steps through text with DecodeUtf8, so they all agree on what a character
// is.
//
// A character is well-formed when it is a code point up to U+10FFFF, in its
// shortest form, and no surrogate. Anything else is malformed, and is cut as
// its maximal subpart: the longest beginning of a well-formed sequence, at
// least one byte. So a stray continuation byte, a lead byte that starts
// nothing (C0, C1, F5 to FF) and the first byte of an overlong form or a
// surrogate are one malformed sequence each, and a character cut off by the
// end of the text or by an unexpected byte is one malformed sequence.
struct Utf8Sequence {
    // Bytes taken, at least 1 (0 only at the end of the text).
    std::size_t Length = 0;
    bool Valid = false;
    // The code point of a well-formed character; 0 for a malformed one.
    char32_t CodePoint = 0;
};

// The sequence that starts at byte `at` of `text`.
Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at);

}  // namespace fw
