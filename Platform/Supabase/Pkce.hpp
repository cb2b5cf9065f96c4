#pragma once

#include <string>

// Proof Key for Code Exchange (RFC 7636), S256 method (internal).
namespace supabase::pkce {

// 64 random bytes from the system CSPRNG, base64url: 86 characters.
std::string generateCodeVerifier();
// base64url(SHA-256(verifier)).
std::string codeChallenge(const std::string& verifier);

}  // namespace supabase::pkce
