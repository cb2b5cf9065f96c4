#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64url without padding, as JWTs and PKCE use it (internal).
namespace supabase::base64url {

std::string encode(std::string_view bytes);
// Accepts input with or without '=' padding; nullopt on any other character.
std::optional<std::string> decode(std::string_view text);

}  // namespace supabase::base64url
