#pragma once

#include "Types.h"

namespace fw {

enum class TextEncoding { UTF8, MacJapanese };

namespace Encodings {
inline constexpr TextEncoding UTF8 = TextEncoding::UTF8;
inline constexpr TextEncoding MacJapanese = TextEncoding::MacJapanese;
}  // namespace Encodings

// Converts UTF-8 text to `to`. A character the target cannot hold, and an
// invalid byte sequence in the source, each become one "?", so the result is
// always well-formed in the target encoding.
String ConvertEncoding(const String& text, TextEncoding to);
// Converts text held in `from` to `to`, with the same rule.
String ConvertEncoding(const String& text, TextEncoding from, TextEncoding to);

}  // namespace fw
