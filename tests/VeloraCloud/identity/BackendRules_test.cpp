// The no-client and offline rules every backend operation applies first, and the session refresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "IdentityTestSupport.hpp"
#include "Platform/Supabase/ClientTestSupport.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/BackendStorage.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "VeloraCloud/identity/SessionRefresh.hpp"
#include "VeloraCloud/identity/SetSession.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"
#include "support/FakeHttpTransport.hpp"
#include "support/LogCapture.hpp"

namespace {

namespace S = velmodels::String;
using Client = std::shared_ptr<supabase::SupabaseClient>;
using vccommon::LogLevel;

// The smallest payload that satisfies the upsert interface. Both members return fixed values, so
// each upsert made in these tests carries the same data and can differ only by client, network
// state or session.
class JsonPayload : public vc::UpsertPayload {
public:
    nlohmann::json encoded() const override { return {{"installation", {{"id", "i-1"}}}}; }
    std::string description() const override { return "UpsertData(installation: i-1)"; }
};

// How an operation behaves without a client and offline.
enum class Style {
    online,      // both rules: throws noClient / noInternetConnection
    noOnlineTest,  // throws noClient; offline it goes on (and finds no user here)
    imageURL,    // reports like the rules but returns none
    debugStatus, // logs at the debug level, reports nothing, returns a status
};

// One row of the table both rule tests walk. methodName and classPrefix are compared with the log
// record's method name and tag; offlineEvent is the event expected offline and stays empty for the
// styles that expect none. The client passed to run may be null.
struct Operation {
    std::string methodName;
    std::string classPrefix;
    std::string offlineEvent;
    Style style;
    std::function<void(const Client&)> run;
};

// Builds the table afresh on each call. The two session entries capture the session by value,
// because their lambdas outlive this function's local.
std::vector<Operation> operations() {
    const vccore::VCSession session{"access", "refresh"};
    return {
        {"refreshSession(session:)", "SupabaseClient+refreshSession", S::noInternetConnectionSetSession, Style::online,
         [=](const Client& c) { vc::refreshSession(c, session); }},
        {"setSession(session:)", "SupabaseClient+setSession", S::noInternetConnectionSetSession, Style::online,
         [=](const Client& c) { vc::setSession(c, session); }},
        {"signInAnonymously(deviceID:platform:deviceLanguage:)", "SupabaseClient+signInAnonymously",
         S::noInternetConnectionAnonymousSignIn, Style::online,
         [](const Client& c) { vc::signInAnonymously(c, foundation::UUID::random(), "linux", "en"); }},
        {"upsertInstallation(value:)", "SupabaseClient+upsert", S::noInternetConnectionUpsertInst, Style::online,
         [](const Client& c) { vc::upsertInstallation(c, JsonPayload()); }},
        {"deleteUser()", "SupabaseClient+delete", S::noInternetConnectionDeleteAccount, Style::online,
         [](const Client& c) { vc::deleteUser(c); }},
        {"uploadCustomAvatar(data:)", "SupabaseClient+uploadCustomAvatar", "", Style::noOnlineTest,
         [](const Client& c) { vc::uploadCustomAvatar(c, std::vector<std::uint8_t>{1, 2, 3}); }},
        {"nativeGetDeviceTypeImageURL(deviceType:)", "SupabaseClient+getDeviceTypeImageURL",
         S::noInternetConnImageSignedURL, Style::imageURL,
         [](const Client& c) { EXPECT_FALSE(vc::nativeGetDeviceTypeImageURL(c, velmodels::DeviceType::iPhone)); }},
        {"debug_getSessionStatus()", "SupabaseClient+DebugSession", "", Style::debugStatus,
         [](const Client& c) {
             // The outcome text only tells a return from a throw, so the status is checked inside
             // the entry itself. A null client must give the error kind; a client on which nobody
             // has signed in gives noSession.
             auto status = vc::debug_getSessionStatus(c);
             EXPECT_EQ(status.kind(), c ? vc::Debug_SessionStatus::Kind::noSession : vc::Debug_SessionStatus::Kind::error);
         }},
    };
}

// "threw <case>" or "returned".
std::string outcomeOf(const Operation& operation, const Client& client) {
    // Only InternalError becomes text, so a refused call reads, for example, "threw noClient". An
    // exception of another type leaves this function and fails the running test instead of passing
    // as an outcome.
    try {
        operation.run(client);
        return "returned";
    } catch (const vc::InternalError& error) {
        return "threw " + error.description();
    }
}

class BackendRulesTest : public identitytest::SlotsFixture {
protected:
    // Shared by every client the fixture builds, so answers set up here serve them all, and the
    // requests they send can be counted in one place.
    std::shared_ptr<vctest::FakeHttpTransport> transport = std::make_shared<vctest::FakeHttpTransport>();

    // Each call makes a new client whose clock stands still at the given second. Expiry checks
    // therefore depend on the numbers in the test and not on when it runs.
    Client client(std::int64_t now = supabasetest::kNow) {
        supabase::SupabaseClientOptions options;
        options.global.transport = transport;
        options.auth.now = [now] { return now; };
        return std::make_shared<supabase::SupabaseClient>(supabasetest::kBaseURL, supabasetest::kKey, options);
    }
};

TEST_F(BackendRulesTest, EveryOperationWithoutAClientOnlineOrOffline) {
    // The expectations below don't look at the network state. That pins the order of the rules:
    // with no client and no connection, the missing client is what gets reported.
    for (bool online : {true, false}) {
        network->setOnline(online);
        for (const auto& operation : operations()) {
            SCOPED_TRACE(operation.methodName + (online ? " online" : " offline"));
            // The recorder lives as long as the test, so events of the previous operation would
            // otherwise be compared with this one's expectations.
            recorder.clear();
            vctest::LogCapture log;
            auto outcome = outcomeOf(operation, nullptr);

            bool throws = operation.style == Style::online || operation.style == Style::noOnlineTest;
            EXPECT_EQ(outcome, throws ? "threw noClient" : "returned");
            std::vector<identitytest::Event> expectedEvents;
            // The debug status is the one style that reports no event, so its expected list stays
            // empty.
            if (operation.style != Style::debugStatus) expectedEvents.push_back({S::supabaseNoClient, std::nullopt});
            EXPECT_EQ(recorder.events(), expectedEvents);

            auto records = log.records();
            // Stops the test here unless there is exactly one record, since the checks below index
            // the first.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].tag, operation.classPrefix);
            EXPECT_EQ(records[0].methodName, operation.methodName);
            EXPECT_EQ(records[0].message, "No supabaseClient");
            EXPECT_EQ(records[0].level,
                      operation.style == Style::debugStatus ? LogLevel::Kind::debug : LogLevel::Kind::error);
            // The logged error reads "noSelf" although the thrown one is noClient; the two texts
            // are separate expectations.
            if (operation.style != Style::debugStatus) {
                EXPECT_EQ(records[0].errorDescription, "noSelf");
            }
        }
    }
}

TEST_F(BackendRulesTest, EveryOperationWithAClientOffline) {
    network->setOnline(false);
    auto offlineClient = client();
    for (const auto& operation : operations()) {
        SCOPED_TRACE(operation.methodName);
        recorder.clear();
        vctest::LogCapture log;
        auto outcome = outcomeOf(operation, offlineClient);

        std::vector<identitytest::Event> expectedEvents;
        switch (operation.style) {
            case Style::online:
                EXPECT_EQ(outcome, "threw noInternetConnection");
                expectedEvents.push_back({operation.offlineEvent, std::nullopt});
                break;
            // This operation gets past the missing connection and stops only because nobody is
            // signed in, so no offline event is expected.
            case Style::noOnlineTest:
                EXPECT_EQ(outcome, "threw noCurrentUser");
                break;
            case Style::imageURL:
                EXPECT_EQ(outcome, "returned");
                expectedEvents.push_back({operation.offlineEvent, std::nullopt});
                break;
            case Style::debugStatus:
                EXPECT_EQ(outcome, "returned");
                break;
        }
        EXPECT_EQ(recorder.events(), expectedEvents);
        // Being offline is reported as an event but not logged, unlike a missing client, which
        // leaves one record.
        EXPECT_TRUE(log.records().empty());
    }
    // Checked after the loop, so it covers every operation, including the one that has no online
    // test of its own.
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(BackendRulesTest, RefreshReturnsTheNewSession) {
    transport->respond("POST", "/auth/v1/token", 200,
                       supabasetest::sessionJson("new-access", "new-refresh", supabasetest::kNow + 3600));
    auto refreshed = vc::refreshSession(client(), {"old-access", "old-refresh"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(refreshed, (vccore::VCSession{"new-access", "new-refresh"}));
    auto sent = transport->requestsTo("POST", "/auth/v1/token");
    ASSERT_EQ(sent.size(), 1u);
    // The exchange must present the old refresh token, and the single request shows that it
    // happened once.
    EXPECT_NE(sent[0].body.find("old-refresh"), std::string::npos);
}

TEST_F(BackendRulesTest, RefreshRefusalsAreLoggedReportedAndSorted) {
    enum class Thrown { rateLimited, authError, transportError };
    struct Case {
        std::string label;
        vctest::FakeHttpTransport::Handler answer;
        Thrown thrown;
    };
    // Builds a handler that answers with the given status and error code. Both are captured by
    // value because the handler runs long after this call has returned.
    auto refusal = [](int status, const std::string& code) -> vctest::FakeHttpTransport::Handler {
        return [=](const supabase::HttpRequest&) {
            return vctest::FakeHttpTransport::json(status, {{"code", status}, {"error_code", code}, {"msg", "No"}});
        };
    };
    // The first two cases separate the two signs of a rate limit: status 429 with an unrelated
    // code, and the rate-limit code with status 400. Either one alone must lead to rateLimited,
    // while status 400 with another code stays an AuthError.
    std::vector<Case> cases{
        {"429 with any code", refusal(429, "something_else"), Thrown::rateLimited},
        {"rate-limit code with another status", refusal(400, "over_request_rate_limit"), Thrown::rateLimited},
        {"other refusal", refusal(400, "refresh_token_not_found"), Thrown::authError},
        {"transport error",
         [](const supabase::HttpRequest&) -> supabase::HttpResponse {
             // Fails inside the transport, so there is no status or error code to sort by.
             throw supabase::TransportError(supabase::TransportError::Kind::cannotConnect, "POST /auth/v1/token");
         },
         Thrown::transportError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.clear();
        transport->on("POST", "/auth/v1/token", c.answer);
        vctest::LogCapture log;
        // Stays empty if the refresh returns normally, and an empty optional never equals the
        // expected value, so a missing throw fails the comparison below.
        std::optional<Thrown> thrown;
        try {
            vc::refreshSession(client(), {"old-access", "refresh-secret-77"});
        } catch (const vccore::SessionRefreshRateLimited&) {
            thrown = Thrown::rateLimited;
        } catch (const supabase::AuthError&) {
            thrown = Thrown::authError;
        } catch (const supabase::TransportError&) {
            thrown = Thrown::transportError;
        }
        EXPECT_EQ(thrown, c.thrown);
        auto events = recorder.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, S::supabaseRefreshSession);
        // The optional is tested before it is dereferenced; an event without parameters fails the
        // assertion instead of being read.
        ASSERT_TRUE(events[0].parameters && events[0].parameters->contains(S::error));
        auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, LogLevel::Kind::error);
        EXPECT_EQ(records[0].tag, "SupabaseClient+refreshSession");
        // The distinctive token passed above must not turn up anywhere in the record's text.
        EXPECT_EQ(records[0].text().find("refresh-secret-77"), std::string::npos);
    }
}

TEST_F(BackendRulesTest, ARefreshBeforeSetupDoesNotStopLaterRefreshes) {
    auto refresher = InjectedValues::nativeSessionRefreshing().get();
    // The client slot has not been filled yet, so this refresh is refused with an InternalError.
    EXPECT_THROW(refresher->refreshSession({"a", "r"}), vc::InternalError);

    transport->respond("POST", "/auth/v1/token", 200,
                       supabasetest::sessionJson("new-access", "new-refresh", supabasetest::kNow + 3600));
    InjectedValues::supabaseClient().set(client());
    // The same slot now yields a working refresh, so the earlier refusal must not have been
    // remembered.
    EXPECT_EQ(InjectedValues::nativeSessionRefreshing().get()->refreshSession({"a", "r"}),
              (vccore::VCSession{"new-access", "new-refresh"}));
}

// A server may send any 64-bit expires_at, and a clock may read anything: the
// upsert's session check and the status poll measure the time left without
// overflowing (the sanitizer build turns an overflow into a failure).
TEST_F(BackendRulesTest, SessionTimesAtTheEndsOfInt64AreMeasuredWithoutOverflow) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kNow = supabasetest::kNow;
    struct Case {
        std::int64_t now;
        std::int64_t expiresAt;
        bool usable;  // at least thirty seconds left
    };
    // The limit is tried on both sides: 29 seconds left is not usable, 30 is. In {kMin, kMax} the
    // true distance is 2^64 - 1, and in {-1, kMax} it is one more than int64 can hold, so a plain
    // subtraction would overflow in both; {kMax, kMin} does the same in the negative direction.
    const Case cases[] = {
        {kNow, kMin, false},     {kNow, kMin + 1, false},     {kNow, -1, false},         {kNow, 0, false},
        {kNow, kNow + 29, false}, {kNow, kNow + 30, true},      {kNow, kMax, true},        {kMin, kMax, true},
        {kMin, kMin + 29, false}, {kMin, kMin + 30, true},      {kMax, kMin, false},       {kMax, kMax, false},
        {kMax - 30, kMax, true},  {-1, kMax, true},             {0, kMin, false},
    };
    // One answer for the whole loop; it is needed by the usable cases, whose upsert goes through
    // to the server.
    transport->respond("POST", "/rest/v1/rpc/handle_device_installations_upsertion", 200, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE("now " + std::to_string(c.now) + ", expires_at " + std::to_string(c.expiresAt));
        // The token's own exp claim stays an hour ahead of kNow in each case while expires_at
        // varies, so the expected results follow expires_at and not the claim.
        transport->respond("POST", "/auth/v1/signup", 200,
                           supabasetest::sessionJson(supabasetest::makeJwt({{"exp", kNow + 3600}}), "refresh",
                                                     c.expiresAt));
        auto signedIn = client(c.now);
        // Makes sure the extreme value came through parsing unchanged; otherwise the checks below
        // would measure some other time.
        ASSERT_EQ(signedIn->auth().signInAnonymously().expiresAt, c.expiresAt);

        EXPECT_EQ(vc::debug_getSessionStatus(signedIn).kind(),
                  c.usable ? vc::Debug_SessionStatus::Kind::hasSession : vc::Debug_SessionStatus::Kind::expiredSession);
        // Only run matters to outcomeOf, so the prefix and event are left empty. The upsert must
        // agree with the status poll above about the same session, refusing with sessionFailure
        // where the poll says expired.
        EXPECT_EQ(outcomeOf({"upsertInstallation(value:)", "", "", Style::online,
                             [](const Client& client) { vc::upsertInstallation(client, JsonPayload()); }},
                            signedIn),
                  c.usable ? "returned" : "threw sessionFailure");
    }
}

}  // namespace
