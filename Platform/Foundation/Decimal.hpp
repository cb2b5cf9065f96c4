#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace foundation {

// An exact decimal number: a signed mantissa of up to 38 digits times a power
// of ten (exponent -128...127). Kept normalised (no trailing zeros in the
// mantissa), so 1.5 and 1.50 are the same value and the same hash.
class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    // Zero.
    constexpr Decimal() = default;
    // Any integer, exactly.
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    explicit Decimal(Integer value) : Decimal(static_cast<__int128>(value), 0) {}

    // Plain or scientific notation: "-12.50", ".5", "3.", "1e3", "2.5E-4".
    // None for anything else (blanks, "+" alone, hexadecimal, NaN, infinities)
    // and for values needing more digits or a wider exponent than the type holds.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal text that reads back as `value` (so 1.25 gives exactly
    // 1.25, and 0.1 gives 0.1); none for NaN and infinities.
    static std::optional<Decimal> fromDouble(double value);

    // Shortest plain notation: "1.5", "-0.001", "100", "0".
    std::string toString() const;
    // The nearest double.
    double toDouble() const;

    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return mantissa_ < 0; }

    std::strong_ordering operator<=>(const Decimal& other) const;
    bool operator==(const Decimal& other) const = default;

    std::size_t hash() const noexcept;

private:
    Decimal(__int128 mantissa, int exponent);

    __int128 mantissa_ = 0;
    int exponent_ = 0;
};

// JSON form: a number. Integers within 64 bits stay JSON integers; any other
// value is written as the nearest double, which keeps every decimal of up to
// 15 significant digits exact. A JSON number is read through the shortest text
// of its parsed value (see fromDouble), so an amount sent as 1.25 decodes to
// exactly 1.25. A string or any other JSON type throws nlohmann::json::type_error.
void to_json(nlohmann::json& json, const Decimal& value);
void from_json(const nlohmann::json& json, Decimal& value);

}  // namespace foundation

template <>
struct std::hash<foundation::Decimal> {
    std::size_t operator()(const foundation::Decimal& value) const noexcept { return value.hash(); }
};
