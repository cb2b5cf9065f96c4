/*
 * Turns C++ values into one of four stored alternatives, from which the connection picks the
 * matching SQLite bind call. The constructors are implicit, so a parameter list can be written
 * with plain values.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace powersync {

// One statement parameter: NULL, a 64-bit integer, a double or text.
// Booleans bind as 0 and 1; an empty optional binds as NULL.
class SqlValue {
public:
    using Storage = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

    SqlValue() : storage_(nullptr) {}
    SqlValue(std::nullptr_t) : storage_(nullptr) {}
    SqlValue(std::nullopt_t) : storage_(nullptr) {}
    SqlValue(bool value) : storage_(std::int64_t{value ? 1 : 0}) {}
    // Character types are integral too: 'a' binds as the integer 97, not as text.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    SqlValue(T value) : storage_(toInt64(value)) {}
    SqlValue(double value) : storage_(value) {}
    SqlValue(float value) : storage_(static_cast<double>(value)) {}
    SqlValue(std::string value) : storage_(std::move(value)) {}
    SqlValue(std::string_view value) : storage_(std::string(value)) {}
    // Without this overload a literal would convert to bool and bind as 1. The pointer must not be
    // null.
    SqlValue(const char* value) : storage_(std::string(value)) {}
    template <class T>
    SqlValue(const std::optional<T>& value) : SqlValue(value ? SqlValue(*value) : SqlValue()) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    const Storage& storage() const { return storage_; }

    // The alternative counts as well as the value: integer 1 differs from double 1.0, and two
    // NULLs are equal, unlike in SQL.
    bool operator==(const SqlValue&) const = default;

private:
    template <std::integral T>
    static std::int64_t toInt64(T value) {
        // Only unsigned types of 64 bits or more can exceed the limit. Unchecked, 2^64 - 1 would
        // be stored as -1.
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
                throw std::out_of_range("integer parameter does not fit a signed 64-bit column value");
            }
        }
        return static_cast<std::int64_t>(value);
    }

    Storage storage_;
};

using Parameters = std::vector<SqlValue>;

}  // namespace powersync
