/*
 * Checks that HS256 tokens verify only with the right secret, shape and time, and that the
 * base64url coding beneath them is lossless. The token cases pass the current time in as a plain
 * number, so no result depends on the real clock.
 */
#include "tools/devbackend/Crypto.hpp"
#include "tools/devbackend/Jwt.hpp"

#include <gtest/gtest.h>

namespace {

using devbackend::jwt::signHs256;
using devbackend::jwt::Verdict;
using devbackend::jwt::verifyHs256;

TEST(Jwt, SignedTokenVerifiesWithItsSecretOnly) {
    auto token = signHs256({{"sub", "u"}, {"exp", 2000}}, "secret");
    auto ok = verifyHs256(token, "secret", 1000);
    EXPECT_EQ(ok.verdict, Verdict::valid);
    EXPECT_EQ(ok.claims["sub"], "u");
    EXPECT_EQ(verifyHs256(token, "other", 1000).verdict, Verdict::badSignature);
}

TEST(Jwt, RejectsTamperedExpiredAndMalformedTokens) {
    auto token = signHs256({{"sub", "u"}, {"exp", 2000}}, "secret");
    auto dot = token.find('.');
    auto forgedPayload = devbackend::crypto::base64UrlEncode(R"({"sub":"admin","exp":2000})");
    // Keeps the genuine header and signature, each with its dot, and swaps only the payload
    // between them, so the signature no longer matches.
    auto forged = token.substr(0, dot + 1) + forgedPayload + token.substr(token.rfind('.'));
    // The trailing dot leaves an empty third part: the token still has three parts.
    auto noneAlg = devbackend::crypto::base64UrlEncode(R"({"alg":"none"})") + "." + forgedPayload + ".";

    struct Case {
        std::string token;
        std::int64_t now;
        Verdict verdict;
    };
    const Case cases[] = {
        {forged, 1000, Verdict::badSignature},
        {token, 2000, Verdict::expired},  // exp is exclusive
        {"abc", 1000, Verdict::malformed},
        {"a.b", 1000, Verdict::malformed},
        {"a.b.c.d", 1000, Verdict::malformed},
        {noneAlg, 1000, Verdict::malformed},
        {signHs256({{"sub", "u"}}, "secret"), 1000, Verdict::malformed},  // no exp
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifyHs256(c.token, "secret", c.now).verdict, c.verdict) << c.token;
    }
    // Expiry at 2000 checked at 2010 gives 10 seconds.
    EXPECT_EQ(verifyHs256(token, "secret", 2010).expiredBySeconds, 10);
}

TEST(Jwt, AHeaderWhoseAlgIsNotTextIsMalformed) {
    auto payload = devbackend::crypto::base64UrlEncode(R"({"sub":"u","exp":2000})");
    for (const char* header : {R"({"alg":5})", R"({"alg":null})", R"({"alg":["HS256"]})", R"({"alg":{"a":1}})",
                               R"({"alg":true})", R"({"typ":"JWT"})"}) {
        auto input = devbackend::crypto::base64UrlEncode(header) + "." + payload;
        // The signature is correct for this header and payload, so a malformed verdict can only
        // come from the header.
        auto token = input + "." + devbackend::crypto::base64UrlEncode(devbackend::crypto::hmacSha256("secret", input));
        EXPECT_EQ(verifyHs256(token, "secret", 1000).verdict, Verdict::malformed) << header;
    }
}

TEST(Crypto, Base64UrlRoundTripsEveryLength) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        std::string decoded;
        auto encoded = devbackend::crypto::base64UrlEncode(bytes);
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
        ASSERT_TRUE(devbackend::crypto::base64UrlDecode(encoded, decoded));
        EXPECT_EQ(decoded, bytes);
        // Growing after the checks covers lengths 0 to 39, thus every remainder modulo 3. The cast
        // wraps large values: i = 7 gives 259, stored as byte 3.
        bytes += static_cast<char>(i * 37);
    }
    std::string out;
    EXPECT_FALSE(devbackend::crypto::base64UrlDecode("ab+c", out));
    // One character carries 6 bits, too few for a byte.
    EXPECT_FALSE(devbackend::crypto::base64UrlDecode("a", out));
}

}  // namespace
