/*
 * Cuts a token at its dots and parses the middle part as a JSON object; the other two parts are
 * not looked at.
 */
#include "Supabase/Jwt.hpp"

#include "Supabase/Base64URL.hpp"
#include "Supabase/JsonText.hpp"

namespace supabase::jwt {

std::optional<nlohmann::json> decodePayload(const std::string& token) {
    auto first = token.find('.');
    if (first == std::string::npos) return std::nullopt;
    auto second = token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return std::nullopt;
    auto bytes = base64url::decode(std::string_view(token).substr(first + 1, second - first - 1));
    if (!bytes) return std::nullopt;
    // Bytes that are not JSON give a discarded value, which fails the object test.
    auto payload = answerJson(*bytes).value;
    if (!payload.is_object()) return std::nullopt;
    return payload;
}

}  // namespace supabase::jwt
