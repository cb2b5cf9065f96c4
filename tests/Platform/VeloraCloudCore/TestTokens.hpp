#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/Base64.hpp"

namespace vccoretest {

// base64url without padding, as JWT segments are written.
inline std::string base64URL(std::string_view text) {
    auto encoded = foundation::base64Encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    while (!encoded.empty() && encoded.back() == '=') {
        encoded.pop_back();
    }
    for (auto& c : encoded) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return encoded;
}

// An unsigned-looking token whose payload is `payload` as written (so tests
// can pass text that is not valid JSON).
inline std::string tokenWithPayloadText(std::string_view payload) {
    return base64URL(R"({"alg":"HS256","typ":"JWT"})") + "." + base64URL(payload) + ".c2lnbmF0dXJl";
}

inline std::string token(const nlohmann::json& claims) { return tokenWithPayloadText(claims.dump()); }

}  // namespace vccoretest
