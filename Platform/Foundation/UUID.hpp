#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace foundation {

// A 128-bit identifier. Its text form is the hyphenated 8-4-4-4-12 hexadecimal
// one; written in upper case, read in either case.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier, 00000000-0000-0000-0000-000000000000. Use random()
    // for a new identifier.
    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A version 4 identifier from the system's cryptographic random source;
    // throws NSError when that source fails.
    static UUID random();
    // None unless the text is exactly 36 characters of the hyphenated form.
    static std::optional<UUID> parse(std::string_view text);

    std::string uuidString() const;
    std::string lowercasedString() const;
    constexpr const Bytes& bytes() const { return bytes_; }
    constexpr bool isNil() const { return bytes_ == Bytes{}; }

    constexpr auto operator<=>(const UUID&) const = default;

private:
    Bytes bytes_{};
};

// JSON form: the upper-case text. Decoding anything that is not a UUID text
// throws nlohmann::json::type_error.
void to_json(nlohmann::json& json, const UUID& uuid);
void from_json(const nlohmann::json& json, UUID& uuid);

}  // namespace foundation

template <>
struct std::hash<foundation::UUID> {
    std::size_t operator()(const foundation::UUID& uuid) const noexcept {
        std::size_t value = 1469598103934665603ULL;
        for (auto byte : uuid.bytes()) {
            value = (value ^ byte) * 1099511628211ULL;
        }
        return value;
    }
};
