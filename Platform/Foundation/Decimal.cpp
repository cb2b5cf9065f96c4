/*
 * Implements exact decimal numbers as an integer mantissa times a power of ten. Text is parsed
 * into that pair, and doubles are first turned into their shortest text and then parsed the same
 * way, which JSON fractions rely on too. The private constructor strips trailing zeros, so each
 * value has a single representation; the defaulted equality and the hash depend on that. Ordering
 * compares mantissas and exponents without going through floating point.
 */
#include "Foundation/Decimal.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

namespace foundation {

namespace {

using Unsigned = unsigned __int128;

int digitCount(Unsigned value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// Negates in unsigned arithmetic because the lowest __int128 has no positive counterpart, so
// negating it as a signed value would overflow.
Unsigned magnitude(__int128 value) {
    return value < 0 ? static_cast<Unsigned>(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
}

// The exponent must not exceed 38: 10^38 is the largest power of ten that fits in 128 bits.
Unsigned powerOfTen(int exponent) {
    Unsigned value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

std::string digitsOf(Unsigned value) {
    std::string text;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

// Normalises the pair: 1500 with exponent -2 becomes 15 with exponent 0. Zero has to leave early,
// both to get one fixed exponent and because 0 % 10 is 0, which would keep the loop running for
// good.
Decimal::Decimal(__int128 mantissa, int exponent) : mantissa_(mantissa), exponent_(exponent) {
    if (mantissa_ == 0) {
        exponent_ = 0;
        return;
    }
    while (mantissa_ % 10 == 0) {
        mantissa_ /= 10;
        ++exponent_;
    }
}

// Collects the digits as text, then derives the exponent. For "-12.50" the digits are "1250" with
// scale 2; dropping the trailing zero leaves "125" and scale 1, so the result is -125 with
// exponent -1.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    // Significant digits collected without leading zeros; `scale` counts the
    // digits after the point so the exponent can be corrected afterwards.
    std::string significant;
    long long scale = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c >= '0' && c <= '9') {
            sawDigit = true;
            // A leading zero isn't stored, but after the point it still counts in scale: "0.05"
            // gives "5" with scale 2.
            if (!significant.empty() || c != '0') {
                significant += c;
            }
            if (sawPoint) {
                ++scale;
            }
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        bool negativeExponent = false;
        if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
            negativeExponent = text[position] == '-';
            ++position;
        }
        const std::size_t start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Stops accumulating once the exponent has six digits, so a long run of digits can't
            // overflow it. The remaining digits are still consumed.
            if (exponent < 100000) {
                exponent = exponent * 10 + (text[position] - '0');
            }
            ++position;
        }
        if (position == start) {
            return std::nullopt;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    // Whatever stopped either loop early, such as a second point or a blank, is refused here.
    if (position != text.size()) {
        return std::nullopt;
    }
    // Zero returns before the exponent range is checked, so "0e999" is accepted as zero.
    if (significant.empty()) {
        return Decimal();
    }
    // Trailing zeros go before the digit limit is tested: a 1 followed by 50 zeros counts as one
    // digit with exponent 50.
    while (significant.size() > 1 && significant.back() == '0') {
        significant.pop_back();
        --scale;
    }
    // With at most 38 digits the mantissa stays below 10^38, which fits in a signed __int128, so
    // the accumulation and the negation below can't overflow.
    if (significant.size() > static_cast<std::size_t>(kMaxDigits)) {
        return std::nullopt;
    }
    const long long finalExponent = exponent - scale;
    if (finalExponent < kMinExponent || finalExponent > kMaxExponent) {
        return std::nullopt;
    }
    Unsigned mantissa = 0;
    for (char c : significant) {
        mantissa = mantissa * 10 + static_cast<Unsigned>(c - '0');
    }
    const auto signedMantissa = static_cast<__int128>(mantissa);
    return Decimal(negative ? -signedMantissa : signedMantissa, static_cast<int>(finalExponent));
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    // parse applies its own limits, so a finite double such as 1e300, whose exponent is too large,
    // also gives none.
    return parse(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string Decimal::toString() const {
    std::string digits = digitsOf(magnitude(mantissa_));
    std::string text;
    if (exponent_ >= 0) {
        text = digits + std::string(static_cast<std::size_t>(mantissa_ == 0 ? 0 : exponent_), '0');
    } else {
        const auto fractionDigits = static_cast<std::size_t>(-exponent_);
        // Pads so that at least one digit stands before the point. For -0.001 the digits are "1"
        // with three fraction digits; three zeros are inserted, and "0001" splits into "0" and
        // "001".
        if (digits.size() <= fractionDigits) {
            digits.insert(0, fractionDigits - digits.size() + 1, '0');
        }
        text = digits.substr(0, digits.size() - fractionDigits) + "." + digits.substr(digits.size() - fractionDigits);
    }
    return mantissa_ < 0 ? "-" + text : text;
}

// Going through text leaves the rounding to from_chars in one step; converting the mantissa and
// then scaling it would round more than once.
double Decimal::toDouble() const {
    const std::string text = digitsOf(magnitude(mantissa_)) + "e" + std::to_string(exponent_);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Only subnormal underflow can get here given the exponent range; zero is the nearest double.
        value = 0;
    }
    return mantissa_ < 0 ? -value : value;
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    const bool negative = mantissa_ < 0;
    // With different signs or a zero on either side the mantissas alone give the order, whatever
    // the exponents.
    if (negative != (other.mantissa_ < 0) || mantissa_ == 0 || other.mantissa_ == 0) {
        return mantissa_ == other.mantissa_ ? std::strong_ordering::equal
               : (mantissa_ < other.mantissa_ ? std::strong_ordering::less : std::strong_ordering::greater);
    }
    // Same sign, both non-zero: compare magnitudes by their leading digit's
    // position first, then digit by digit after aligning the shorter mantissa.
    Unsigned left = magnitude(mantissa_);
    Unsigned right = magnitude(other.mantissa_);
    const int leftDigits = digitCount(left);
    const int rightDigits = digitCount(right);
    std::strong_ordering byMagnitude = std::strong_ordering::equal;
    // Digit count plus exponent gives the position of the leading digit. 1.5 (15, exponent -1) and
    // 2 (2, exponent 0) both give 1, so 2 is scaled to 20 and compared with 15.
    if (leftDigits + exponent_ != rightDigits + other.exponent_) {
        byMagnitude = leftDigits + exponent_ < rightDigits + other.exponent_ ? std::strong_ordering::less
                                                                             : std::strong_ordering::greater;
    } else {
        if (leftDigits < rightDigits) {
            left *= powerOfTen(rightDigits - leftDigits);
        } else {
            right *= powerOfTen(leftDigits - rightDigits);
        }
        byMagnitude = left <=> right;
    }
    if (!negative) {
        return byMagnitude;
    }
    // Reverses the order for negatives: 1.5 is less than 2, so -1.5 is greater than -2.
    return 0 <=> byMagnitude;
}

std::size_t Decimal::hash() const noexcept {
    const Unsigned bits = static_cast<Unsigned>(mantissa_);
    const std::size_t high = std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(bits >> 64));
    const std::size_t low = std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(bits));
    const std::size_t exponent = std::hash<int>{}(exponent_);
    return ((high * 31 + low) * 31) ^ exponent;
}

void to_json(nlohmann::json& json, const Decimal& value) {
    const auto asInteger = [&]() -> std::optional<std::int64_t> {
        if (value.isZero()) {
            return 0;
        }
        std::int64_t parsed = 0;
        const std::string text = value.toString();
        const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text must be consumed: "1.5" stops at the point and goes out as a double, as
        // does an integer beyond the signed 64-bit range.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
            return std::nullopt;
        }
        return parsed;
    }();
    if (asInteger) {
        json = *asInteger;
    } else {
        json = value.toDouble();
    }
}

void from_json(const nlohmann::json& json, Decimal& value) {
    // Must be tested first, because is_number_integer is also true for unsigned numbers, and those
    // above the signed 64-bit maximum would be misread as signed.
    if (json.is_number_unsigned()) {
        value = Decimal(json.get<std::uint64_t>());
    } else if (json.is_number_integer()) {
        value = Decimal(json.get<std::int64_t>());
    } else if (json.is_number_float()) {
        auto parsed = Decimal::fromDouble(json.get<double>());
        // Reached for finite numbers outside Decimal's exponent range as well, such as 1e300.
        if (!parsed) {
            throw nlohmann::json::type_error::create(302, "number is not a finite decimal", &json);
        }
        value = *parsed;
    } else {
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + json.type_name(),
                                                 &json);
    }
}

}  // namespace foundation
