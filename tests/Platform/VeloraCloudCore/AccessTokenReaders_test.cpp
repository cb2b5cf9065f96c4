/*
 * Feeds constructed tokens to the JWT decoder and to the functions that read single claims.
 * Decoding wants three segments, takes the middle one as base64url and requires a JSON object in
 * it; it reads claims and does not verify the signature. A reader returns nullopt, without
 * throwing, when the token does not decode or the claim has another JSON type. The reconnect check
 * needs both a user and an expiry that lies ahead.
 */
#include "VeloraCloudCore/AccessTokenReaders.hpp"

#include <gtest/gtest.h>

#include "TestTokens.hpp"
#include "VeloraCloudCore/JWTDecoder.hpp"

namespace {

using foundation::Date;
using vccoretest::token;
using vccoretest::tokenWithPayloadText;
using namespace vccore;

const nlohmann::json kClaims = {
    {"sub", "6f1c2a4e-0000-4000-8000-000000000001"},
    {"exp", 1900000000},
    {"session_id", "session-1"},
    {"is_anonymous", false},
    {"organization_id", "org-9"},
    {"organization_type", "Business"},
};

struct DecodeCase {
    const char* name;
    std::string token;
    bool decodes;
};

TEST(JWTDecoderTest, DecodesOnlyThreeSegmentTokensWithAJSONObjectPayload) {
    const auto wellFormed = token(kClaims);
    // Cuts out the middle segment, between the first and the last dot, to build variants that
    // differ from a good token in one respect.
    const auto payload = wellFormed.substr(wellFormed.find('.') + 1, wellFormed.rfind('.') - wellFormed.find('.') - 1);
    // Padding fills the payload up to a multiple of four: a length of 4k + 2 gets two "=" and a
    // length of 4k none. The impossible length adds (5 - n % 4) % 4 letters to reach 4k + 1, which
    // no base64 text can have; for n % 4 = 2 that is three letters. The last case is too long
    // whatever the encoding adds, since its pad value alone has maxTokenLength characters.
    const std::vector<DecodeCase> cases = {
        {"well formed", wellFormed, true},
        {"padded payload", "eyJ9." + payload + std::string((4 - payload.size() % 4) % 4, '=') + ".sig", true},
        {"empty signature", "eyJ9." + payload + ".", true},
        {"empty", "", false},
        {"one segment", payload, false},
        {"two segments", "eyJ9." + payload, false},
        {"four segments", wellFormed + ".extra", false},
        {"empty header", "." + payload + ".sig", false},
        {"empty payload", "eyJ9..sig", false},
        {"standard base64 characters", "eyJ9." + payload + "+/.sig", false},
        {"impossible base64 length", "eyJ9." + payload + std::string((5 - payload.size() % 4) % 4, 'A') + ".sig",
         false},
        {"white space", "eyJ9. " + payload + ".sig", false},
        {"payload not JSON", tokenWithPayloadText("not json"), false},
        {"payload a JSON array", tokenWithPayloadText("[1,2]"), false},
        {"payload a JSON string", tokenWithPayloadText("\"sub\""), false},
        {"payload truncated JSON", tokenWithPayloadText(R"({"sub":"a")"), false},
        {"too long", token({{"pad", std::string(JWTDecoder::maxTokenLength, 'x')}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JWTDecoder::decodeJWT(c.token).has_value(), c.decodes) << c.name;
    }
    EXPECT_EQ(JWTDecoder::decodeJWT(wellFormed), kClaims);
}

TEST(AccessTokenReadersTest, ReadsEachClaimOfAWellFormedToken) {
    const auto text = token(kClaims);
    EXPECT_EQ(expiresAt(text), Date::fromSecondsSince1970(1900000000));
    EXPECT_EQ(jwtUserId(text), "6f1c2a4e-0000-4000-8000-000000000001");
    EXPECT_EQ(jwtSessionId(text), "session-1");
    EXPECT_EQ(jwtIsAnonymous(text), false);
    EXPECT_EQ(jwtOrganizationId(text), "org-9");
    EXPECT_EQ(jwtOrganizationType(text), "Business");
}

// A token and the expiry it must give, where nullopt means that exp is missing or unusable.
struct ExpiryCase {
    const char* name;
    std::string token;
    std::optional<Date> expiry;
};

TEST(AccessTokenReadersTest, ExpiryIsAPlausibleNumberOrNone) {
    // Only JSON numbers count, from 0 up to the end of year 9999: 253402300800 is the first second
    // of year 10000 and is refused. Fractions are kept, so .25 becomes 250000 microseconds.
    // UINT64_MAX and 1e300 must be rejected before any conversion to a signed 64-bit count, which
    // they would overflow. 1e999 and the run of 400 digits exceed even a double and still give
    // nullopt.
    const std::vector<ExpiryCase> cases = {
        {"integer", token({{"exp", 1700000000}}), Date::fromSecondsSince1970(1700000000)},
        {"fractional", token({{"exp", 1700000000.25}}), Date::fromMicrosecondsSince1970(1700000000250000)},
        {"epoch", token({{"exp", 0}}), Date()},
        {"missing", token({{"sub", "u"}}), std::nullopt},
        {"numeric text", token({{"exp", "1700000000"}}), std::nullopt},
        {"boolean", token({{"exp", true}}), std::nullopt},
        {"null", token({{"exp", nullptr}}), std::nullopt},
        {"object", token({{"exp", {{"seconds", 1}}}}), std::nullopt},
        {"negative", token({{"exp", -5}}), std::nullopt},
        {"beyond year 9999", token({{"exp", 253402300800.0}}), std::nullopt},
        {"largest unsigned", token({{"exp", UINT64_MAX}}), std::nullopt},
        {"huge double", token({{"exp", 1e300}}), std::nullopt},
        {"too large for a double", tokenWithPayloadText(R"({"exp":1e999})"), std::nullopt},
        {"long digit run", tokenWithPayloadText(R"({"exp":)" + std::string(400, '9') + "}"), std::nullopt},
        {"not a token", "garbage", std::nullopt},
        {"bad base64url", "eyJ9.%%%.sig", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expiresAt(c.token), c.expiry) << c.name;
    }
}

TEST(AccessTokenReadersTest, ClaimsOfAnotherKindReadAsNone) {
    // Claims are not converted: 42 does not become a text, "true" does not become a boolean, and
    // an array holding one string is not unwrapped.
    const auto text = token({{"sub", 42},
                             {"session_id", nullptr},
                             {"is_anonymous", "true"},
                             {"organization_id", {{"id", "x"}}},
                             {"organization_type", nlohmann::json::array({"business"})}});
    EXPECT_EQ(jwtUserId(text), std::nullopt);
    EXPECT_EQ(jwtSessionId(text), std::nullopt);
    EXPECT_EQ(jwtIsAnonymous(text), std::nullopt);
    EXPECT_EQ(jwtOrganizationId(text), std::nullopt);
    EXPECT_EQ(jwtOrganizationType(text), std::nullopt);

    for (const auto& bad : std::vector<std::string>{"", "a.b", "a.b.c.d", tokenWithPayloadText("{")}) {
        EXPECT_EQ(jwtUserId(bad), std::nullopt) << bad;
        EXPECT_EQ(jwtIsAnonymous(bad), std::nullopt) << bad;
        // No time is passed here, so the default for the second parameter applies; a token that
        // does not decode is refused at any time.
        EXPECT_FALSE(isJwtValidForReconnect(bad)) << bad;
    }
}

TEST(AccessTokenReadersTest, ATokenIsValidForReconnectWhileItNamesAUserAndHasNotExpired) {
    // Passing a fixed time keeps the results independent of the clock; 1800000060 lies one minute
    // after it.
    const auto now = Date::fromSecondsSince1970(1800000000);
    struct Case {
        const char* name;
        nlohmann::json claims;
        bool valid;
    };
    // A token expiring exactly now is already invalid, so the expiry must be later than the given
    // time. A missing exp does not mean unlimited validity, and an empty sub counts as no user.
    // Being anonymous makes no difference.
    const std::vector<Case> cases = {
        {"user, expiring later", {{"sub", "u"}, {"exp", 1800000060}}, true},
        {"anonymous user, expiring later", {{"sub", "u"}, {"is_anonymous", true}, {"exp", 1800000060}}, true},
        {"expiring now", {{"sub", "u"}, {"exp", 1800000000}}, false},
        {"expired", {{"sub", "u"}, {"exp", 1700000000}}, false},
        {"no expiry", {{"sub", "u"}}, false},
        {"no user", {{"exp", 1800000060}}, false},
        {"empty user", {{"sub", ""}, {"exp", 1800000060}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isJwtValidForReconnect(token(c.claims), now), c.valid) << c.name;
    }
}

}  // namespace
