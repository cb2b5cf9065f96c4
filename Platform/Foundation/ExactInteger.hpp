#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace foundation {

// The integer of type T that `value` names exactly, or none: a plain cast of
// an out-of-range double is undefined behaviour, and 1.5 names no integer.
template <std::integral T>
    requires(!std::is_same_v<T, bool>)
std::optional<T> exactInteger(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) {
        return std::nullopt;
    }
    // Both bounds are powers of two (or zero), so exact as doubles; the upper
    // one is the first value past T's range.
    constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double upperExclusive = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    if (value < lower || value >= upperExclusive) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

// The integer of type T that a JSON number names exactly (an integer within
// T's range, or a float without fraction within it); none for anything else.
template <std::integral T>
    requires(!std::is_same_v<T, bool>)
std::optional<T> exactInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (!std::in_range<T>(number)) {
            return std::nullopt;
        }
        return static_cast<T>(number);
    }
    if (value.is_number_float()) {
        return exactInteger<T>(value.get<double>());
    }
    return std::nullopt;
}

// a + b, or none when the sum leaves int64's range.
inline std::optional<std::int64_t> checkedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

// a - b, or none when the difference leaves int64's range.
inline std::optional<std::int64_t> checkedDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return std::nullopt;
    }
    return difference;
}

}  // namespace foundation
