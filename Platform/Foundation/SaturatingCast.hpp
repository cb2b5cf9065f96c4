#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace foundation {

// The integer part of `value` as an int64, clamped to int64's range; NaN gives
// 0. A plain cast of an out-of-range double is undefined behaviour.
inline std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable as a double; anything at or beyond it would overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace foundation
