// Setting a known session on the backend client, and how its refusals are sorted.
#include <gtest/gtest.h>

#include "IdentityTestSupport.hpp"
#include "Platform/Supabase/ClientTestSupport.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/identity/SetSession.hpp"
#include "support/FakeHttpTransport.hpp"
#include "support/LogCapture.hpp"

namespace {

namespace S = velmodels::String;
using identitytest::Event;
using supabase::AuthError;
using vc::SetSessionError;

// One error with its expected outcome: `event` is empty when nothing may be reported, and
// `invalid` is the verdict `isRefreshTokenInvalid` must return.
struct Classification {
    std::string label;
    std::exception_ptr error;
    std::optional<Event> event;
    bool invalid;
};

supabase::HttpResponse status(int code) { return supabase::HttpResponse{code, {}, "{}"}; }

// `make_exception_ptr` stores a copy of the static type, so `E` is deduced from the argument to
// keep the concrete error type. Passing it through a base reference would slice it, and a handler
// for the derived type would no longer match.
template <typename E>
std::exception_ptr ptr(const E& error) {
    return std::make_exception_ptr(error);
}

std::vector<Classification> classifications() {
    // Takes the code first, while `AuthError::api` takes the message first; mixing up the two
    // strings would still compile.
    auto api = [](std::string code, int httpStatus, std::string message) {
        return ptr(AuthError::api(message, code, status(httpStatus)));
    };
    // The message is expected twice: inside the event name and again as the `S::msg` parameter.
    auto apiEvent = [](std::string code, int httpStatus, std::string message) {
        return Event{S::setSessionAPI(httpStatus, code, message), nlohmann::json{{S::msg, message}}};
    };
    // A true verdict means the session can't be used any more, as with a missing session or a
    // malformed token. Weak password, missing URL and rate limit errors are reported but keep the
    // verdict false. Errors that are not an `AuthError`, such as the timeout and the
    // `runtime_error`, give no event and a false verdict.
    std::vector<Classification> cases{
        {"weak password", ptr(AuthError::weakPassword("Password is too weak", {"length"})),
         Event{S::supabaseWeakPassword, std::nullopt}, false},
        {"pkce", ptr(AuthError::pkceGrantCodeExchange("Code exchange failed", "access_denied", "bad_code")),
         Event{S::supabasePKCE("bad_code", "access_denied", "Code exchange failed"), std::nullopt}, false},
        {"implicit grant", ptr(AuthError::implicitGrantRedirect("Not a valid implicit grant flow URL")),
         Event{S::invalidImplicitGrantFlowURL, nlohmann::json{{S::error, "Not a valid implicit grant flow URL"}}}, true},
        {"missing exp", ptr(AuthError::missingExpClaim()), Event{S::supabaseMissingExpClaim, std::nullopt}, false},
        {"malformed jwt", ptr(AuthError::malformedJWT()), Event{S::supabaseMalformedJWT, std::nullopt}, true},
        {"missing url", ptr(AuthError::missingURL()), Event{S::supabaseAuthMissingURL, std::nullopt}, false},
        {"redirect scheme", ptr(AuthError::invalidRedirectScheme()),
         Event{S::supabaseInvalidRedirectScheme, std::nullopt}, false},
        {"session missing", ptr(AuthError::sessionMissing()), Event{S::supabaseSessionNotFound, std::nullopt}, true},
        {"rate limited is not special here", api("over_request_rate_limit", 429, "Request rate limit reached"),
         apiEvent("over_request_rate_limit", 429, "Request rate limit reached"), false},
        {"other api code", api("validation_failed", 400, "Bad input"), apiEvent("validation_failed", 400, "Bad input"),
         false},
        {"transport error", ptr(supabase::TransportError(supabase::TransportError::Kind::timedOut, "GET /auth/v1/user")),
         std::nullopt, false},
        {"plain exception", ptr(std::runtime_error("boom")), std::nullopt, false},
    };
    // These five share one status and one message, so only the code tells them apart. Each must
    // give a true verdict and still be reported as an ordinary API event.
    for (const char* code : {"user_not_found", "session_not_found", "session_expired", "refresh_token_not_found",
                             "refresh_token_already_used"}) {
        cases.push_back({std::string("api ") + code, api(code, 403, "Session gone"),
                         apiEvent(code, 403, "Session gone"), true});
    }
    return cases;
}

class SetSessionTest : public identitytest::SlotsFixture {};

TEST_F(SetSessionTest, EveryErrorKindReportsItsEventAndVerdictWithOrWithoutASink) {
    for (const auto& c : classifications()) {
        SCOPED_TRACE(c.label);
        // The recorder gathers events across the loop, so without this a case would also see those
        // of the cases before it.
        recorder.clear();
        InjectedValues::trackError().set(recorder.sink());
        EXPECT_EQ(vc::isRefreshTokenInvalid(c.error), c.invalid);
        // Holds one event or none. Comparing whole lists also catches an event that is sent twice.
        std::vector<Event> expected;
        if (c.event) expected.push_back(*c.event);
        EXPECT_EQ(recorder.events(), expected);

        // With no sink set, the verdict must come out the same, so classifying an error can't
        // depend on reporting it.
        InjectedValues::trackError().set(nullptr);
        EXPECT_EQ(vc::isRefreshTokenInvalid(c.error), c.invalid);
    }
}

// The client on a fake backend, whose /user answer the test picks.
class SetSessionOnClientTest : public identitytest::SlotsFixture {
protected:
    std::shared_ptr<vctest::FakeHttpTransport> transport = std::make_shared<vctest::FakeHttpTransport>();
    // Expires 3600 s after `kNow`, the same instant the client's clock is fixed to below, so the
    // token stays valid for the client whatever the real time is.
    std::string accessToken = supabasetest::makeJwt(
        {{"sub", "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d"}, {"exp", supabasetest::kNow + 3600}});
    // The refresh token is a distinctive text, so finding it in a log line can't be a coincidence.
    vccore::VCSession stored{accessToken, "refresh-secret-4242"};

    std::shared_ptr<supabase::SupabaseClient> client() {
        supabase::SupabaseClientOptions options;
        options.global.transport = transport;
        // Without the fixed clock the client would judge the token's expiry by real time, and the
        // outcome would depend on the day the test runs.
        options.auth.now = [] { return supabasetest::kNow; };
        return std::make_shared<supabase::SupabaseClient>(supabasetest::kBaseURL, supabasetest::kKey, options);
    }

    // What setSession threw, with the log lines scanned for the secrets.
    std::optional<SetSessionError::Kind> failureKind() {
        // Must exist before the call, or lines logged during `setSession` would escape the scan
        // below.
        vctest::LogCapture log;
        std::optional<SetSessionError::Kind> kind;
        try {
            // Only a `SetSessionError` is turned into a kind. Another exception type leaves this
            // method and fails the test, and an empty result means nothing was thrown.
            vc::setSession(client(), stored);
        } catch (const SetSessionError& error) {
            kind = error.kind();
        }
        // Neither token may appear in a log line, whichever way the call ended.
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find(accessToken), std::string::npos) << line;
            EXPECT_EQ(line.find(stored.refreshToken), std::string::npos) << line;
        }
        return kind;
    }
};

TEST_F(SetSessionOnClientTest, AcceptedSessionIsReturned) {
    transport->respond("GET", "/auth/v1/user", 200, supabasetest::userJson());
    auto held = vc::setSession(client(), stored);
    // Both tokens must come back unchanged, and an accepted session reports no event.
    EXPECT_EQ(held, stored);
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(SetSessionOnClientTest, RefusalsAreSortedAndReported) {
    struct Case {
        std::string label;
        vctest::FakeHttpTransport::Handler answer;
        SetSessionError::Kind thrown;
        std::vector<std::string> events;
    };
    // Builds a handler that answers with an error body. The inner lambda copies `status` and
    // `code`, since it runs after this call has returned and a reference to `code` would dangle.
    auto refusal = [](int status, const std::string& code) -> vctest::FakeHttpTransport::Handler {
        return [=](const supabase::HttpRequest&) {
            return vctest::FakeHttpTransport::json(status, {{"code", status}, {"error_code", code}, {"msg", "No"}});
        };
    };
    // The events show two stages. A reused token is recognised by its code and gives just the API
    // event. A rate limit gives the API event and then the generic one, because its kind stays
    // unknown. A transport error has no API answer to describe, so only the generic event is left.
    std::vector<Case> cases{
        {"reused refresh token", refusal(400, "refresh_token_already_used"), SetSessionError::Kind::refreshTokenInvalid,
         {S::setSessionAPI(400, "refresh_token_already_used", "No")}},
        {"rate limit", refusal(429, "over_request_rate_limit"), SetSessionError::Kind::unknown,
         {S::setSessionAPI(429, "over_request_rate_limit", "No"), S::supabaseSetSession}},
        {"transport error",
         [](const supabase::HttpRequest&) -> supabase::HttpResponse {
             throw supabase::TransportError(supabase::TransportError::Kind::connectionLost, "GET /auth/v1/user");
         },
         SetSessionError::Kind::unknown, {S::supabaseSetSession}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.clear();
        transport->on("GET", "/auth/v1/user", c.answer);
        // `failureKind` returns an optional, so a call that throws nothing also fails this
        // comparison.
        EXPECT_EQ(failureKind(), c.thrown);
        std::vector<std::string> names;
        // Only names and their order are compared here; the parameters of the generic event have
        // their own test.
        for (const auto& event : recorder.events()) names.push_back(event.name);
        EXPECT_EQ(names, c.events);
    }
}

TEST_F(SetSessionOnClientTest, TheGenericEventCarriesTheLocalizedDescription) {
    transport->on("GET", "/auth/v1/user", [](const supabase::HttpRequest&) -> supabase::HttpResponse {
        throw supabase::TransportError(supabase::TransportError::Kind::timedOut, "GET /auth/v1/user");
    });
    EXPECT_EQ(failureKind(), SetSessionError::Kind::unknown);
    auto events = recorder.events();
    // A fatal check, because the lines below index into the list and dereference the parameters.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].parameters);
    EXPECT_EQ(events[0].parameters->size(), 1u);
    // The description is localized, so the test asks only that there is some text and doesn't pin
    // the wording.
    EXPECT_FALSE((*events[0].parameters)[S::error].get<std::string>().empty());
}

}  // namespace
