/*
 * Creates the PKCE pair: a random verifier that the client keeps, and the hash of it that can be
 * sent ahead.
 */
#include "Supabase/Pkce.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "Foundation/OpenSSLUse.hpp"
#include "Supabase/Base64URL.hpp"

namespace supabase::pkce {

std::string generateCodeVerifier() {
    unsigned char bytes[64];
    const foundation::OpenSSLUse openSSL;
    // Any result but 1 means the buffer cannot be used as random data, so no verifier is produced.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no randomness for the PKCE code verifier");
    }
    return base64url::encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string codeChallenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const foundation::OpenSSLUse openSSL;
    // Hashes the verifier's characters, not the random bytes behind them, because the server sees
    // only the text. The 32-byte digest encodes to 43 characters.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace supabase::pkce
