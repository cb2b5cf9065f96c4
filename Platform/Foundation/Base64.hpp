#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Standard base64 (RFC 4648, "+/" alphabet, "=" padding).
std::string base64Encode(std::span<const std::uint8_t> bytes);
// None unless the text is padded standard base64 without white space.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace foundation
