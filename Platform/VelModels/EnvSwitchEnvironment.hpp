#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace velmodels {

// The backend environments an app can be switched between. The first case is
// the sandbox: code that picks an endpoint relies on that order.
class EnvSwitchEnvironment {
public:
    enum Value : std::uint8_t { sandbox, production };

    constexpr EnvSwitchEnvironment(Value value) : value_(value) {}

    static constexpr std::array<EnvSwitchEnvironment, 2> allCases() { return {sandbox, production}; }

    // "sandbox" or "production"; also the environment's identifier.
    constexpr std::string_view name() const { return value_ == sandbox ? "sandbox" : "production"; }
    constexpr std::string_view id() const { return name(); }
    // The environment whose identifier is exactly `id`, or none.
    static std::optional<EnvSwitchEnvironment> fromId(std::string_view id);

    // Compares, switches and hashes as its case.
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

}  // namespace velmodels

template <>
struct std::hash<velmodels::EnvSwitchEnvironment> {
    std::size_t operator()(velmodels::EnvSwitchEnvironment environment) const noexcept {
        return std::hash<int>{}(static_cast<int>(environment));
    }
};
