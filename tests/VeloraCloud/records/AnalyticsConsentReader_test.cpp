#include "VeloraCloud/records/AnalyticsConsentReader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using VelUserCore::UserProfile;

UserProfile profile(std::string id, std::optional<bool> consent) {
    UserProfile p;
    p.id = std::move(id);
    p.analyticsConsent = consent;
    return p;
}

struct ConsentCase {
    const char* name;
    std::vector<UserProfile> profiles;
    std::optional<std::string> userId;
    bool expected;
};

TEST(AnalyticsConsentReaderTest, AnswersTheCurrentUsersFlagAndConsentWhenThereIsNone) {
    const ConsentCase cases[] = {
        {"flag off", {profile("other", true), profile("me", false)}, "me", false},
        {"flag on", {profile("me", true)}, "me", true},
        {"flag unset", {profile("me", std::nullopt)}, "me", true},
        {"no profile of the user", {profile("other", false)}, "me", true},
        {"no profiles", {}, "me", true},
        {"no current user", {profile("me", false)}, std::nullopt, true},
        {"first matching profile wins", {profile("me", false), profile("me", true)}, "me", false},
    };
    for (const ConsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        vc::AnalyticsConsentSources sources{[&] { return c.profiles; }, [&] { return c.userId; }};
        EXPECT_EQ(vc::readAnalyticsConsent(sources), c.expected);
        EXPECT_EQ(vc::makeAnalyticsConsentReader(sources)(), c.expected);
    }
}

TEST(AnalyticsConsentReaderTest, FailedProfileReadIsNotTakenAsConsent) {
    bool userIdAsked = false;
    auto reader = vc::makeAnalyticsConsentReader({
        []() -> std::vector<UserProfile> { throw std::runtime_error("database unavailable"); },
        [&]() -> std::optional<std::string> {
            userIdAsked = true;
            return "me";
        },
    });
    EXPECT_THROW(reader(), std::runtime_error);
    EXPECT_FALSE(userIdAsked);
}

}  // namespace
