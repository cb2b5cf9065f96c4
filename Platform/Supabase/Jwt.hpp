#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Reading a JWT's claims without verifying it (internal): the client only
// needs the expiry to decide whether to refresh; the server verifies.
namespace supabase::jwt {

// The payload object, or nullopt when the text is not three base64url parts
// whose middle one is a JSON object.
std::optional<nlohmann::json> decodePayload(const std::string& token);

}  // namespace supabase::jwt
