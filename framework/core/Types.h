#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace fw {

using Int32 = std::int32_t;
using UInt32 = std::uint32_t;
using Int16 = std::int16_t;
using UInt8 = std::uint8_t;
using String = std::string;  // UTF-8 bytes

// Events: a class declares `Event<Sig> Name;` and its owner assigns a handler.
// An event without a handler is not raised: test it (`if (Name) Name(...)`),
// or use Raise(), which does the test and gives R() when no handler is set.
template <typename Sig>
using Event = std::function<Sig>;

template <typename R, typename... Args, typename... Call>
R Raise(const Event<R(Args...)>& ev, Call&&... args) {
    if (ev) return ev(std::forward<Call>(args)...);
    return R();
}

// Int32 arithmetic that wraps around modulo 2^32. The game's Int32 values
// are 32-bit two's-complement numbers whose overflow wraps; plain signed
// overflow in C++ would be undefined behaviour instead.
inline Int32 WrapInt32(std::int64_t v) {
    return static_cast<Int32>(static_cast<UInt32>(static_cast<std::uint64_t>(v)));
}
inline Int32 MulInt32(Int32 a, Int32 b) {
    return WrapInt32(static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b));
}
inline Int32 AddInt32(Int32 a, Int32 b) {
    return WrapInt32(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b));
}
inline Int32 SubInt32(Int32 a, Int32 b) {
    return WrapInt32(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

// Double -> Int32 without undefined behaviour: truncates toward zero, NaN
// gives 0 and values out of range saturate. Callers Floor first where the
// fraction matters.
inline Int32 ToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (v <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(v);
}

inline double Floor(double v) { return std::floor(v); }

}  // namespace fw
