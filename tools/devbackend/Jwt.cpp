/*
 * Builds and checks compact HS256 tokens, with the current time passed in by the caller so that a
 * shifted clock governs expiry. Verification runs from structure to algorithm to signature to
 * expiry, and the first failing step decides the verdict.
 */
#include "tools/devbackend/Jwt.hpp"

#include "tools/devbackend/Crypto.hpp"

namespace devbackend::jwt {

namespace {
const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";
}

std::string signHs256(const nlohmann::json& claims, const std::string& secret) {
    auto signingInput = crypto::base64UrlEncode(kHeader) + "." + crypto::base64UrlEncode(claims.dump());
    return signingInput + "." + crypto::base64UrlEncode(crypto::hmacSha256(secret, signingInput));
}

// The result starts out malformed, so every early return that sets no verdict reports that.
Verification verifyHs256(const std::string& token, const std::string& secret, std::int64_t now) {
    Verification result;
    auto first = token.find('.');
    auto second = first == std::string::npos ? std::string::npos : token.find('.', first + 1);
    // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return result;

    std::string headerText, payloadText, signature;
    if (!crypto::base64UrlDecode(std::string_view(token).substr(0, first), headerText) ||
        !crypto::base64UrlDecode(std::string_view(token).substr(first + 1, second - first - 1), payloadText) ||
        !crypto::base64UrlDecode(std::string_view(token).substr(second + 1), signature)) {
        return result;
    }
    auto header = nlohmann::json::parse(headerText, nullptr, false);
    auto payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!header.is_object() || !payload.is_object()) return result;
    auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string() || *alg != "HS256") return result;

    // The MAC covers the encoded text as received, up to the second dot, since re-serialising the
    // parsed JSON could change its bytes.
    auto expected = crypto::hmacSha256(secret, std::string_view(token).substr(0, second));
    if (!crypto::constantTimeEquals(expected, signature)) {
        result.verdict = Verdict::badSignature;
        return result;
    }
    auto exp = payload.find("exp");
    if (exp == payload.end() || !exp->is_number_integer()) return result;
    // Claims are stored before the expiry test so an expired token still carries them.
    result.claims = std::move(payload);
    auto expiry = result.claims["exp"].get<std::int64_t>();
    // A token is already expired in the second "exp" names: exp 1000 at now 1000 is expired by 0.
    if (expiry <= now) {
        result.verdict = Verdict::expired;
        result.expiredBySeconds = now - expiry;
        return result;
    }
    result.verdict = Verdict::valid;
    return result;
}

}  // namespace devbackend::jwt
