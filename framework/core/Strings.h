#pragma once

#include <concepts>
#include <type_traits>

#include "Types.h"

namespace fw {

// Numbers <-> text.

// The number at the start of s: optional spaces/tabs, a sign, digits with
// an optional fraction and exponent ("12abc" -> 12, " -3.5" -> -3.5). Radix
// forms "&H" (hex), "&O" (octal), "&B" (binary), case-insensitive. Text that
// does not begin with a number gives 0.
double Val(const String& s);

// value formatted by a pattern of '0' (digit, zero-padded), '#' (digit
// only where needed), one '.' for a fraction and ',' for thousands groups;
// other characters are copied. Rounds half away from zero; a minus sign
// goes before negatives that do not round to zero. Format(7, "000") is
// "007", Format(-5, "000") is "-005".
String Format(double value, const String& pattern);

// Shortest plain decimal text: whole numbers without fraction or exponent
// (up to 1e15), others with up to 7 significant digits.
String Str(double value);
template <std::integral T>
String Str(T value) {
    return std::to_string(value);
}
inline String CStr(double value) { return Str(value); }
template <std::integral T>
String CStr(T value) {
    return std::to_string(value);
}

// Upper-case hexadecimal digits of the value's bits (-1 as Int32 is
// "FFFFFFFF").
String HexBits(std::uint64_t bits);
template <std::integral T>
String Hex(T value) {
    return HexBits(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value)));
}

// Bytes (positions count from 1). Negative counts give empty text; a start
// before 1 counts as 1.
Int32 LenB(const String& s);
String LeftB(const String& s, Int32 n);
String MidB(const String& s, Int32 start);
String MidB(const String& s, Int32 start, Int32 n);
String RightB(const String& s, Int32 n);
// First byte (0 for empty text); a one-byte text.
Int32 AscB(const String& s);
String ChrB(Int32 byte);

// UTF-8 characters (code points; a malformed sequence, as DecodeUtf8 cuts
// it, counts as one character).
Int32 Len(const String& s);
String Left(const String& s, Int32 n);
String Mid(const String& s, Int32 start);
String Mid(const String& s, Int32 start, Int32 n);
String Right(const String& s, Int32 n);
// Code point of the first character (0 for empty text; the first byte of a
// malformed sequence).
Int32 Asc(const String& s);
// The character of a code point; empty for a value that is no code point.
String Chr(Int32 codePoint);

String Uppercase(const String& s);
String Lowercase(const String& s);

// mode 0: byte order; mode 1: ASCII letters compared without case.
// Result -1, 0 or 1.
Int32 StrComp(const String& a, const String& b, Int32 mode);
// 1-based character position of find in s at or after character start,
// ASCII letters without case; 0 when absent. Empty find gives start.
Int32 InStr(const String& s, const String& find);
Int32 InStr(Int32 start, const String& s, const String& find);
// The same on bytes, case-sensitive.
Int32 InStrB(const String& s, const String& find);
Int32 InStrB(Int32 start, const String& s, const String& find);

// Math.
inline double Abs(double v) { return std::fabs(v); }
template <typename T>
T Max(T a, T b) { return a < b ? b : a; }
template <typename T>
T Min(T a, T b) { return b < a ? b : a; }
// Half away from zero.
inline double Round(double v) { return std::round(v); }

}  // namespace fw
