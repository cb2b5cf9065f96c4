/*
 * Checks which access token the facade hands out online and offline, how its claim queries read
 * that token, and how organization member rows become roles. The token tests put a
 * ScriptedEnforcer in the session-enforcing slot, set the network state and the stored session,
 * and then ask the shared facade. Slot, recorder and facade are shared across the process, so a
 * test has to set up its state before the call it examines. The role tests need no token: they
 * pass the rows in through callables and look at what the facade makes of them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "FacadeTestSupport.hpp"
#include "Foundation/Date.hpp"
#include "Platform/VeloraCloudCore/TestTokens.hpp"
#include "VelModels/VeloraCloudError.hpp"

namespace {

using facadetest::ScriptedEnforcer;
using vc::VeloraCloud;
using vccore::OrganizationTypeJWT;
using velmodels::VeloraCloudError;
using VelUserCore::OrganizationUser;

class AccessTokenTest : public facadetest::FacadeFixture {
protected:
    // Installs a new enforcer on each call, so calls() starts from zero again for the next table
    // row or the next half of a test. The member keeps a second reference to the object in the
    // slot, which lets the test read the count afterwards.
    void enforceWith(ScriptedEnforcer::Outcome outcome) {
        enforcer = std::make_shared<ScriptedEnforcer>(std::move(outcome));
        InjectedValues::sessionEnforcing().set(enforcer);
    }

    std::shared_ptr<ScriptedEnforcer> enforcer;
};

// Turns the thrown error into text so that failures compare as strings. A call that throws nothing
// yields "none", which shows up as an ordinary mismatch in the expectation.
std::string describedFailure(const std::function<void()>& call) {
    const auto error = facadetest::errorOf(call);
    return error ? foundation::describe(error) : "none";
}

TEST_F(AccessTokenTest, OfflineAnExpiredStoredTokenIsReturnedAsItIs) {
    // The enforcer would succeed with a different token, so returning "enforced" would reveal that
    // it had been asked.
    enforceWith(ScriptedEnforcer::session({"enforced", "r"}));
    // One hour in the past, so the token's exp claim has clearly run out by the time it is
    // requested.
    const double past = foundation::Date::now().secondsSince1970() - 3600;
    const vccore::VCSession expired{vccoretest::token({{"exp", past}, {"sub", "u"}}), "refresh-expired"};
    vccore::SessionRecorder::shared().setValue(expired);

    EXPECT_EQ(VeloraCloud::shared().getAccessToken(), expired.accessToken);
    // Zero calls show that the stored token is returned without any attempt to renew it, since
    // offline no renewal could succeed.
    EXPECT_EQ(enforcer->calls(), 0);
}

TEST_F(AccessTokenTest, WhereTheTokenComesFromOnlineAndOffline) {
    const std::string stored = vccoretest::token({{"sub", "stored"}});
    struct Case {
        const char* label;
        bool online;
        ScriptedEnforcer::Outcome enforcement;
        bool sessionStored;
        std::string expected;  // the token, or the failure's description
    };
    // Online, the enforcer decides, and noInternetConnection is the one failure here that falls
    // back to the stored session. The session failure and notSetUp rows keep a session stored on
    // purpose: a fallback that was too broad would return that token instead of the error.
    // Offline, the enforcer is scripted to succeed, yet the result must come from the recorder or
    // be offlineWithoutSession.
    const std::vector<Case> cases{
        {"online, enforced", true, ScriptedEnforcer::session({"enforced", "r"}), true, "enforced"},
        {"online, no connection, stored", true, ScriptedEnforcer::failure(VeloraCloudError::noInternetConnection()),
         true, stored},
        {"online, no connection, nothing stored", true,
         ScriptedEnforcer::failure(VeloraCloudError::noInternetConnection()), false,
         VeloraCloudError::offlineWithoutSession().description()},
        {"online, session failure", true, ScriptedEnforcer::failure(vc::InternalError::sessionFailure()), true,
         vc::InternalError::sessionFailure().description()},
        {"online, another VeloraCloudError", true, ScriptedEnforcer::failure(VeloraCloudError::notSetUp()), true,
         VeloraCloudError::notSetUp().description()},
        {"offline, stored", false, ScriptedEnforcer::session({"enforced", "r"}), true, stored},
        {"offline, nothing stored", false, ScriptedEnforcer::session({"enforced", "r"}), false,
         VeloraCloudError::offlineWithoutSession().description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        network->setOnline(c.online);
        enforceWith(c.enforcement);
        // Writing nullopt is needed as well as writing a session, because the recorder outlives a
        // loop pass and would otherwise still hold the previous row's token.
        vccore::SessionRecorder::shared().setValue(c.sessionStored ? std::optional(vccore::VCSession{stored, "r"})
                                                                   : std::nullopt);
        std::string result;
        try {
            // A token and a failure's description land in the same string, so one comparison
            // covers both outcomes and a wrong kind of result also fails.
            result = VeloraCloud::shared().getAccessToken();
        } catch (...) {
            result = foundation::describe(std::current_exception());
        }
        EXPECT_EQ(result, c.expected);
        // Online there is exactly one call even when enforcement fails, so a failure is not
        // retried. Offline there is none.
        EXPECT_EQ(enforcer->calls(), c.online ? 1 : 0);
    }
}

// The fixture leaves the network offline and this test stores no session, so there is no token to
// read a claim from. The queries must pass that error on and not answer with nullopt or a default.
TEST_F(AccessTokenTest, OfflineWithNothingStoredEveryClaimQueryThrowsOfflineWithoutSession) {
    enforceWith(ScriptedEnforcer::session({"enforced", "r"}));
    VeloraCloud& cloud = VeloraCloud::shared();
    const std::string expected = VeloraCloudError::offlineWithoutSession().description();
    EXPECT_EQ(describedFailure([&] { cloud.getOrganizationIdFromJWTToken(); }), expected);
    EXPECT_EQ(describedFailure([&] { cloud.getSessionIdFromJWTToken(); }), expected);
    EXPECT_EQ(describedFailure([&] { cloud.getIsAnonymousFromJWT(); }), expected);
    EXPECT_EQ(describedFailure([&] { cloud.getOrganizationTypeFromJWTToken(); }), expected);
    // This one returns a plain yes or no elsewhere, so a swallowed error would look like a valid
    // "not a business" answer.
    EXPECT_EQ(describedFailure([&] { cloud.isBusinessOrganization(); }), expected);
}

TEST_F(AccessTokenTest, ClaimsComeFromTheToken) {
    network->setOnline(true);
    // The claims are packed into the access token itself; the queries decode them from whatever
    // getAccessToken would return while online.
    enforceWith(ScriptedEnforcer::session(
        {vccoretest::token({{"organization_id", "org-1"}, {"session_id", "s-1"}, {"is_anonymous", true}}), "r"}));
    EXPECT_EQ(VeloraCloud::shared().getOrganizationIdFromJWTToken(), "org-1");
    EXPECT_EQ(VeloraCloud::shared().getSessionIdFromJWTToken(), "s-1");
    EXPECT_EQ(VeloraCloud::shared().getIsAnonymousFromJWT(), true);

    // A valid token that lacks the claims gives nullopt and no error. For is_anonymous this keeps
    // "not stated" apart from false.
    enforceWith(ScriptedEnforcer::session({vccoretest::token({{"sub", "u"}}), "r"}));
    EXPECT_EQ(VeloraCloud::shared().getOrganizationIdFromJWTToken(), std::nullopt);
    EXPECT_EQ(VeloraCloud::shared().getIsAnonymousFromJWT(), std::nullopt);
}

TEST_F(AccessTokenTest, OrganizationTypeIgnoresLetterCaseAndFallsBackToPersonal) {
    network->setOnline(true);
    struct Case {
        // nullopt means the claim is left out of the token altogether. The type is json and not
        // string so that a row can also supply a claim of the wrong type, such as the number 3.
        std::optional<nlohmann::json> claim;
        OrganizationTypeJWT type;
        bool isBusiness;
    };
    // Matching ignores case, so "EDUCATION" and "education" both give education. An unknown word
    // such as "enterprise", a number or a missing claim ends as personal without an error.
    // Education counts as a business organization too, while anonymous and personal do not.
    for (const Case& c : {Case{"Business", OrganizationTypeJWT::business, true},
                          Case{"EDUCATION", OrganizationTypeJWT::education, true},
                          Case{"education", OrganizationTypeJWT::education, true},
                          Case{"Anonymous", OrganizationTypeJWT::anonymous, false},
                          Case{"personal", OrganizationTypeJWT::personal, false},
                          Case{"enterprise", OrganizationTypeJWT::personal, false},
                          Case{"", OrganizationTypeJWT::personal, false},
                          Case{nlohmann::json(3), OrganizationTypeJWT::personal, false},
                          Case{std::nullopt, OrganizationTypeJWT::personal, false}}) {
        nlohmann::json claims{{"sub", "u"}};
        // Added only when the row has a value, so the nullopt row produces a token without the key
        // and not one with a null claim.
        if (c.claim) claims["organization_type"] = *c.claim;
        SCOPED_TRACE(claims.dump());
        enforceWith(ScriptedEnforcer::session({vccoretest::token(claims), "r"}));
        EXPECT_EQ(VeloraCloud::shared().getOrganizationTypeFromJWTToken(), c.type);
        EXPECT_EQ(VeloraCloud::shared().isBusinessOrganization(), c.isBusiness);
    }
}

using OrganizationRolesTest = facadetest::FacadeFixture;

// Builds a row from the two fields these tests vary. The counter gives each row its own id and
// runs on across tests, so no expectation may depend on a particular row number.
OrganizationUser member(std::optional<std::string> userId, std::optional<std::string> roleName) {
    static int next = 0;
    return OrganizationUser("row-" + std::to_string(++next), std::move(userId), std::move(roleName), true,
                            std::nullopt);
}

TEST_F(OrganizationRolesTest, RoleStatusOfTheCurrentUsersFirstRow) {
    using RoleStatus = VeloraCloud::RoleStatus;
    struct Case {
        const char* label;
        std::optional<std::string> userId;
        std::vector<OrganizationUser> rows;
        std::optional<RoleStatus> expected;
    };
    // Role names must match exactly here: "OWNER" sets the first flag, "ADMIN" the second, the
    // other known roles neither, and "Owner" or "SUPERUSER" gives no status. The first row with
    // the user's id settles the answer even if it has no role, so a null role followed by "OWNER"
    // still yields nullopt. A missing current user must not match a row whose user id is missing
    // too.
    const std::vector<Case> cases{
        {"owner", "u", {member("u", "OWNER")}, RoleStatus{true, false, "OWNER"}},
        {"admin", "u", {member("u", "ADMIN")}, RoleStatus{false, true, "ADMIN"}},
        {"editor", "u", {member("u", "EDITOR")}, RoleStatus{false, false, "EDITOR"}},
        {"billing manager", "u", {member("u", "BILLING MANAGER")}, RoleStatus{false, false, "BILLING MANAGER"}},
        {"viewer", "u", {member("u", "VIEWER")}, RoleStatus{false, false, "VIEWER"}},
        {"guest", "u", {member("u", "GUEST")}, RoleStatus{false, false, "GUEST"}},
        {"other letter case", "u", {member("u", "Owner")}, std::nullopt},
        {"unknown role", "u", {member("u", "SUPERUSER")}, std::nullopt},
        {"row without role", "u", {member("u", std::nullopt), member("u", "OWNER")}, std::nullopt},
        {"first matching row wins", "u",
         {member("other", "OWNER"), member("u", "VIEWER"), member("u", "OWNER")},
         RoleStatus{false, false, "VIEWER"}},
        {"no matching row", "u", {member("other", "OWNER")}, std::nullopt},
        {"no current user", std::nullopt, {member(std::nullopt, "OWNER"), member("u", "OWNER")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int reads = 0;
        const auto status = VeloraCloud::getCurrentUserRoleStatus([&] { return c.userId; },
                                                                  [&] {
                                                                      ++reads;
                                                                      return c.rows;
                                                                  });
        EXPECT_EQ(status, c.expected);
        // The rows are read once in all cases, including the one without a current user.
        EXPECT_EQ(reads, 1);
    }
}

TEST_F(OrganizationRolesTest, RoleNamesByUserKeepTheLaterRowAndSkipIncompleteOnes) {
    // User "a" appears twice, and the later "ADMIN" replaces "VIEWER". The row without a user and
    // the row without a role drop out, leaving two entries from five rows. "Custom role" survives
    // as it is, because this map does not restrict names to the known roles.
    const std::vector<OrganizationUser> rows{member("a", "VIEWER"), member("b", "Custom role"),
                                             member(std::nullopt, "OWNER"), member("c", std::nullopt),
                                             member("a", "ADMIN")};
    const auto roles = VeloraCloud::shared().fetchRoleNamesByUserIdForCurrentOrg([&] { return rows; });
    EXPECT_EQ(roles, (std::unordered_map<std::string, std::string>{{"a", "ADMIN"}, {"b", "Custom role"}}));
}

TEST_F(OrganizationRolesTest, AFailedReadReachesTheCallerUnchanged) {
    // The explicit return type lets a lambda that only throws serve as a row reader.
    const auto failingRead = []() -> std::vector<OrganizationUser> { throw foundation::NSError("Rows", 9); };
    // Domain and code must arrive intact in both paths, so the error is neither wrapped nor turned
    // into an empty result.
    EXPECT_EQ(describedFailure([&] {
                  VeloraCloud::getCurrentUserRoleStatus([] { return std::optional<std::string>("u"); }, failingRead);
              }),
              "Error Domain=Rows Code=9");
    EXPECT_EQ(describedFailure([&] { VeloraCloud::shared().fetchRoleNamesByUserIdForCurrentOrg(failingRead); }),
              "Error Domain=Rows Code=9");
}

}  // namespace
