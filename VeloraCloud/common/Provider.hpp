#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vc {

// A sign-in provider, known by its raw text.
class Provider {
public:
    enum Value : std::uint8_t { apple, google };

    constexpr Provider(Value value) : value_(value) {}

    // Exact, case-sensitive: "apple" or "google"; any other text gives none.
    static std::optional<Provider> fromRawValue(std::string_view rawValue);
    constexpr std::string_view rawValue() const { return value_ == apple ? "apple" : "google"; }

    // Compares, switches and hashes as its case.
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

}  // namespace vc

template <>
struct std::hash<vc::Provider> {
    std::size_t operator()(vc::Provider provider) const noexcept {
        return std::hash<int>{}(static_cast<int>(provider));
    }
};
