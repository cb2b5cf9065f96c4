/*
 * Checks how the analytics consent answer is formed from two sources, the user profiles and the
 * current user's id. The first tests hand in lambdas; the fixture tests pass empty sources, so the
 * reader falls back on the injected user database and the recorded session. Consent is the answer
 * when no flag is found for the user, but a failed profile read throws instead of answering.
 */
#include "VeloraCloud/records/AnalyticsConsentReader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Foundation/Base64.hpp"
#include "Foundation/UserDefaults.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/TempDir.hpp"
#include "support/FixedUserDatabase.hpp"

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
    // Where another user's profile is present, its flag is the opposite of the expected answer, so
    // taking the wrong row would show.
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
    // Records whether the second source is reached: profiles are read first, and their failure has
    // to end the read before the user is asked for.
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

// Token segments use the URL-safe alphabet without padding, so trailing = signs are dropped and +
// and / become - and _.
std::string base64URL(const std::string& text) {
    auto encoded = foundation::base64Encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    for (auto& c : encoded) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return encoded;
}

using vctest::FixedUserDatabase;

class DefaultConsentSourcesTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::UserDefaults::resetStoresForTesting(); }
    // The recorder, the defaults and the database slot are shared by the process; a session left
    // behind would give the next test a current user.
    void TearDown() override {
        vccore::SessionRecorder::shared().setValue(std::nullopt);
        foundation::UserDefaults::resetStoresForTesting();
        InjectedValues::userDatabaseAccessing().resetForTesting();
    }

    // The schema passed in decides whether the profile table can be read at all.
    void useUserDatabase(powersync::Schema schema) {
        database = std::make_shared<powersync::PowerSyncDatabase>(std::move(schema), (dir / "user.sqlite").string());
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedUserDatabase>(database));
    }

    // The user id is not stored on its own: it sits in the sub claim, in the middle of the token's
    // three dot-separated parts, and has to be read from there.
    static void storeSessionOf(const std::string& userId) {
        const std::string claims = nlohmann::json{{"sub", userId}}.dump();
        const std::string accessToken =
            base64URL(R"({"alg":"HS256","typ":"JWT"})") + "." + base64URL(claims) + ".c2ln";
        vccore::SessionRecorder::shared().setValue(vccore::VCSession{accessToken, "refresh"});
    }

    vctest::ScopedFileRoots roots;
    vctest::TempDir dir{"vc-consent"};
    std::shared_ptr<powersync::PowerSyncDatabase> database;
};

TEST_F(DefaultConsentSourcesTest, ReadTheLocalProfilesAndTheStoredSessionsUser) {
    useUserDatabase(powersync::Schema{{UserProfile::table()}});
    // The two flags are opposite, so the false expected below can only come from the row of
    // user-7.
    database->execute("INSERT INTO user_profile (id, analytics_consent) VALUES ('other', 1), ('user-7', 0)");
    // One reader serves the whole test and its answers follow later changes to session and row, so
    // both are looked up on each call.
    auto reader = vc::makeAnalyticsConsentReader({});

    EXPECT_TRUE(reader());  // no stored session: no current user

    storeSessionOf("user-7");
    EXPECT_FALSE(reader());

    database->execute("UPDATE user_profile SET analytics_consent = NULL WHERE id = 'user-7'");
    EXPECT_TRUE(reader());
}

TEST_F(DefaultConsentSourcesTest, UnreadableProfilesLeaveTheConsentUnknown) {
    // No table is declared, so the query for profiles fails. A session is stored as well, to show
    // that a known user does not turn the failure into an answer.
    useUserDatabase(powersync::Schema{});
    storeSessionOf("user-7");
    auto reader = vc::makeAnalyticsConsentReader({});

    EXPECT_THROW(reader(), powersync::SqliteError);
}

}  // namespace
