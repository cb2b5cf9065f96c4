#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace devbackend::jwt {

// Signs `claims` as a compact HS256 token with header {"alg":"HS256","typ":"JWT"}.
std::string signHs256(const nlohmann::json& claims, const std::string& secret);

enum class Verdict { valid, malformed, badSignature, expired };

struct Verification {
    Verdict verdict = Verdict::malformed;
    nlohmann::json claims;  // filled for valid and expired tokens
    std::int64_t expiredBySeconds = 0;
};

// Checks structure, algorithm, signature and `exp` (a token without `exp` is
// malformed: every token this backend issues carries one).
Verification verifyHs256(const std::string& token, const std::string& secret, std::int64_t now);

}  // namespace devbackend::jwt
