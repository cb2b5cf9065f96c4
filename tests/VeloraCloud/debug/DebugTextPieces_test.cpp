// The small pieces the debug texts are made of: masking, the log line, the
// plain text of values, the picker's names.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DebugTestSupport.hpp"
#include "VeloraCloud/debug/DebugLogFormatter.hpp"
#include "VeloraCloud/debug/DebugValueText.hpp"
#include "VeloraCloud/debug/EnvSwitchViewModel.hpp"
#include "VeloraCloud/debug/SecretMasking.hpp"

namespace {

using namespace std::chrono_literals;

// The length is all a masked token reveals. An empty token still gets the placeholder, with a
// count of 0, so its presence shows in the text.
TEST(SecretMasking, AMaskedTokenShowsOnlyItsPresenceAndLength) {
    EXPECT_EQ(vc::maskedToken("abcdefghij"), "<token, 10 characters>");
    EXPECT_EQ(vc::maskedToken(""), "<token, 0 characters>");
}

TEST(SecretMasking, JWTShapedTextIsMaskedWhereverItStandsAndOtherDottedTextIsLeftAlone) {
    const std::string jwt = debugtest::makeJWT({{"sub", "u1"}, {"exp", 1}});
    // Keeps everything up to and including the last dot: header, claims and an empty signature.
    // Such a token must be masked too, and its count includes the trailing dot.
    const std::string unsignedJWT = jwt.substr(0, jwt.rfind('.') + 1);
    const std::string masked = vc::maskedToken(jwt);
    struct Case {
        std::string text;
        std::string expected;
    };
    // The text around a token has to survive unchanged, down to the quote and brace that close a
    // JSON text. Two tokens parted by a space become two placeholders, not one. With "Bearer"
    // glued to the token there is no separator to mark its start, yet only the token may be
    // replaced.
    const std::vector<Case> cases = {
        {jwt, masked},
        {"Bearer " + jwt + ", retrying", "Bearer " + masked + ", retrying"},
        {"{\"access_token\":\"" + jwt + "\"}", "{\"access_token\":\"" + masked + "\"}"},
        {jwt + " " + jwt, masked + " " + masked},
        {"unsigned " + unsignedJWT, "unsigned " + vc::maskedToken(unsignedJWT)},
        // Dotted texts that are no token.
        {"app 2.4.1 at api.veloracloud.example", "app 2.4.1 at api.veloracloud.example"},
        {"eyes.eyelids.lashes", "eyes.eyelids.lashes"},
        {"eyJhbGciOiJI.notjson12345.x", "eyJhbGciOiJI.notjson12345.x"},
        {"Bearer" + jwt, "Bearer" + masked},
        {"", ""},
        // Long runs take one pass: a quadratic scan would stall here.
        {std::string(400000, 'e') + ".", std::string(400000, 'e') + "."},
        {std::string(200000, 'e') + "y." + std::string(200000, 'e') + "y.",
         std::string(200000, 'e') + "y." + std::string(200000, 'e') + "y."},
    };
    // The trace is cut to 80 characters because a failing long case would otherwise print some
    // 400,000.
    for (const auto& c : cases) {
        EXPECT_EQ(vc::maskSecrets(c.text), c.expected) << c.text.substr(0, 80);
    }
}

// A refresh token like this one has no dots, so its shape cannot give it away and the caller must
// pass it in. Each occurrence is replaced, not just the first. The empty entry has to be skipped,
// since an empty text matches at every position.
TEST(SecretMasking, KnownTokensOfAnyShapeAreMaskedAndEmptyOnesIgnored) {
    EXPECT_EQ(vc::maskSecrets("refresh with r3fr3sh-t0k3n now, then r3fr3sh-t0k3n", {"r3fr3sh-t0k3n", ""}),
              "refresh with <token, 13 characters> now, then <token, 13 characters>");
}

// Builds an entry with a fixed tag and method name, so the cases differ only in time, level,
// context, message and error.
vccommon::LogRecord record(std::chrono::system_clock::time_point time, vccommon::LogLevel::Kind level,
                           std::string context, std::optional<std::string> message,
                           std::optional<std::string> error = std::nullopt) {
    vccommon::LogRecord r;
    r.time = time;
    r.level = level;
    r.context = std::move(context);
    r.tag = "VeloraCloud/DeviceUpserter";
    r.methodName = "upsert()";
    r.message = std::move(message);
    r.errorDescription = std::move(error);
    return r;
}

TEST(DebugLogFormatter, EachEntryIsDateMessageAndLevelEndingWithASpaceAndALineFeed) {
    // Milliseconds are cut, not rounded: 123987 microseconds print as .123, where rounding would
    // give .124. The fixed GMT zone keeps the expected text the same on every machine.
    const auto at = std::chrono::system_clock::time_point(1704103805s + 123987us);  // 2024-01-01 10:10:05.123987 GMT
    const vc::DebugLogFormatter formatter(foundation::TimeZoneKind::gmt);
    struct Case {
        vccommon::LogRecord entry;
        std::string expected;
    };
    // Each optional part takes its punctuation with it: no context, no " | "; no message, no
    // colon; no error, no parentheses. The last time is 5 s and 123 ms earlier, which leaves 987
    // microseconds and so prints .000.
    const std::vector<Case> cases = {
        {record(at, vccommon::LogLevel::Kind::info, "VeloraCloud", "done"),
         "2024-01-01 10:10:05.123 VeloraCloud | VeloraCloud/DeviceUpserter upsert(): done [info] \n"},
        {record(at, vccommon::LogLevel::Kind::error, "", "failed", "timed out"),
         "2024-01-01 10:10:05.123 VeloraCloud/DeviceUpserter upsert(): failed (error: timed out) [error] \n"},
        {record(at - 5s - 123ms, vccommon::LogLevel::Kind::debug, "", std::nullopt),
         "2024-01-01 10:10:00.000 VeloraCloud/DeviceUpserter upsert() [debug] \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.line(c.entry), c.expected);
    }
}

// Decimals lose trailing zeros and exponents, a JSON string is shown without its quotes, and a
// JSON null reads "nil" just like an absent value. Upper-casing an identifier does not require a
// UUID: "user-7" is accepted as well.
TEST(DebugValueText, ValuesShowTheirPlainTextAndAbsentOnesNil) {
    EXPECT_EQ(vc::valueText(std::optional<std::string>("Organic")), "Organic");
    EXPECT_EQ(vc::valueText(std::optional<std::string>()), "nil");
    EXPECT_EQ(vc::valueText(foundation::Decimal::parse("1.250")), "1.25");
    EXPECT_EQ(vc::valueText(foundation::Decimal::parse("-2.5e3")), "-2500");
    EXPECT_EQ(vc::valueText(std::optional<std::int64_t>(1234567890)), "1234567890");
    EXPECT_EQ(vc::valueText(foundation::UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")),
              "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(vc::valueText(std::optional<nlohmann::json>("text")), "text");
    EXPECT_EQ(vc::valueText(std::optional<nlohmann::json>(nlohmann::json{{"a", 1}})), R"({"a":1})");
    EXPECT_EQ(vc::valueText(std::optional<nlohmann::json>(nlohmann::json())), "nil");
    EXPECT_EQ(vc::upperCasedIdentifier("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(vc::upperCasedIdentifier("user-7"), "USER-7");
}

// The screen tests of the environment switch pick rows by these texts, so a changed name has to be
// changed there too.
TEST(EnvSwitchViewModel, ThePickerNamesEachEnvironmentWithACapital) {
    EXPECT_EQ(vc::EnvSwitchViewModel::displayName(velmodels::EnvSwitchEnvironment::sandbox), "Sandbox");
    EXPECT_EQ(vc::EnvSwitchViewModel::displayName(velmodels::EnvSwitchEnvironment::production), "Production");
}

}  // namespace
