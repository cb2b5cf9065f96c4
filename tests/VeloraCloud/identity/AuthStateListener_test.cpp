// The auth-state listener and its newer-session rule, against the local backend.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "IdentityTestSupport.hpp"
#include "Platform/Supabase/ClientTestSupport.hpp"
#include "VeloraCloud/identity/AuthStateListener.hpp"
#include "VeloraCloud/identity/SupabaseClientSetup.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/DevBackend.hpp"
#include "support/LogCapture.hpp"

namespace {

using supabase::AuthChangeEvent;
using supabase::Session;
using vccore::VCSession;

// Provides a local backend, a claims monitor that counts the flags raised on it, and a list of
// tokens that must not turn up in the log. Tests that call AuthStateListener::handle() directly
// can check its effects as soon as it returns; those that go through a running listener have to
// wait for it.
class AuthStateListenerTest : public identitytest::SlotsFixture {
protected:
    // Default member initializers run before this body, so monitor already exists although it is
    // declared further down.
    AuthStateListenerTest() { InjectedValues::claimsMonitor().set(monitor); }

    vctest::DevBackend backend;
    std::shared_ptr<identitytest::FlagCountingMonitor> monitor = std::make_shared<identitytest::FlagCountingMonitor>();
    // The helpers below add the tokens they make. A test that gets tokens another way must add
    // them itself, or expectNoSecretIn() will not look for them.
    std::vector<std::string> secrets;

    // A client without a listener, so that only the test drives the rule.
    std::shared_ptr<supabase::SupabaseClient> plainClient() {
        return std::make_shared<supabase::SupabaseClient>(backend.url(), backend.anonKey(),
                                                          vc::SupabaseClientSetup::clientOptions());
    }

    // Signs in on a client of its own, so the session is a real one from the backend but is not
    // held by the client a test puts in the slot.
    Session signIn() {
        auto session = plainClient()->auth().signInAnonymously();
        secrets.push_back(session.accessToken);
        secrets.push_back(session.refreshToken);
        return session;
    }

    // A session whose access token expires at `exp` (readable, not signed by the backend).
    Session crafted(std::int64_t exp, const std::string& refreshToken) {
        Session session;
        session.accessToken = supabasetest::makeJwt({{"sub", "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d"}, {"exp", exp}});
        session.refreshToken = refreshToken;
        session.expiresAt = exp;
        secrets.push_back(session.accessToken);
        secrets.push_back(refreshToken);
        return session;
    }

    // The access token is not a JWT, so no expiry can be read from it, and expiresAt is left
    // unset. Including the refresh token keeps the access tokens of two such sessions different.
    Session unreadable(const std::string& refreshToken) {
        Session session;
        session.accessToken = "not-a-token-" + refreshToken;
        session.refreshToken = refreshToken;
        secrets.push_back(session.accessToken);
        secrets.push_back(refreshToken);
        return session;
    }

    // The form in which SessionRecorder keeps a session: just the two tokens, so an expiry has to
    // be read from the access token.
    static VCSession stored(const Session& session) { return VCSession{session.accessToken, session.refreshToken}; }

    void expectNoSecretIn(const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            for (const auto& secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }
};

// The stored session wins only if its expiry is readable and the new one's is earlier or
// unreadable. If newer expires at 1000, later expires at 1001: a stored 1001 beats a new 1000, but
// a stored 1000 does not, and the new session is recorded.
TEST_F(AuthStateListenerTest, NewerSessionRule) {
    auto newer = signIn();
    backend.advanceClock(1);
    auto later = signIn();
    // Makes sure that the one-second step of the clock reached the tokens, since the first case
    // depends on it.
    ASSERT_GT(*vccore::expiresAt(later.accessToken), *vccore::expiresAt(newer.accessToken));
    auto newerExp = static_cast<std::int64_t>(vccore::expiresAt(newer.accessToken)->secondsSince1970());

    struct Case {
        std::string label;
        std::optional<Session> storedSession;
        Session newSession;
        bool storedWins;
    };
    std::vector<Case> cases{
        {"stored expires 1 s later", later, newer, true},
        {"equal expiry", crafted(newerExp, "stored-refresh-equal"), newer, false},
        {"new expiry unreadable", later, unreadable("new-refresh-unreadable"), true},
        {"both unreadable", unreadable("stored-refresh-unreadable"), unreadable("new-refresh-unreadable-2"), false},
        {"nothing stored", std::nullopt, newer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new client for each case holds no session yet, so whatever it holds afterwards was put
        // there by handle().
        auto client = plainClient();
        InjectedValues::supabaseClient().set(client);
        vccore::SessionRecorder::shared().setValue(c.storedSession ? std::optional(stored(*c.storedSession))
                                                                   : std::nullopt);
        // The monitor counts on through the cases, so each one compares with the count taken after
        // its store was prepared.
        int flagsBefore = monitor->flags();
        vctest::LogCapture log;

        vc::AuthStateListener::handle({AuthChangeEvent::signedIn, c.newSession});

        auto now = vccore::SessionRecorder::shared().getValue();
        if (c.storedWins) {
            EXPECT_EQ(now, stored(*c.storedSession));
            // Keeping the store is not enough: the client must be moved to the stored session too,
            // or the two would go on with different tokens.
            auto held = client->auth().currentSession();
            ASSERT_TRUE(held);
            EXPECT_EQ(held->accessToken, c.storedSession->accessToken);
            EXPECT_TRUE(log.hasMessage(
                "Prevented overwriting a newer session. Syncing SupabaseClient with the newer stored session instead."));
        } else {
            EXPECT_EQ(now, stored(c.newSession));
            // When the new session is recorded, handle() leaves the client alone, so this one
            // still holds nothing.
            EXPECT_FALSE(client->auth().currentSession());
        }
        // The flag depends on the incoming access token and not on which session wins: in the
        // first case the stored session is kept, yet a valid incoming token still raises one flag.
        bool reconnectWorthy = vccore::isJwtValidForReconnect(c.newSession.accessToken);
        EXPECT_EQ(monitor->flags() - flagsBefore, reconnectWorthy ? 1 : 0);
        expectNoSecretIn(log.lines());
    }
}

TEST_F(AuthStateListenerTest, OnlyInitialSignedInAndRefreshedSessionsAreRecorded) {
    auto session = signIn();
    struct Case {
        AuthChangeEvent event;
        bool withSession;
        bool recorded;
    };
    // Both conditions are needed: one of the three recorded events, and a session with it. A
    // signedOut that carries a session is not recorded, nor is a signedIn without one.
    std::vector<Case> cases{
        {AuthChangeEvent::initialSession, true, true},   {AuthChangeEvent::signedIn, true, true},
        {AuthChangeEvent::tokenRefreshed, true, true},   {AuthChangeEvent::signedOut, true, false},
        {AuthChangeEvent::userUpdated, true, false},     {AuthChangeEvent::passwordRecovery, true, false},
        {AuthChangeEvent::signedIn, false, false},       {AuthChangeEvent::initialSession, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(supabase::eventName(c.event) + (c.withSession ? " with session" : " without session"));
        // With an empty store the newer-session rule cannot keep a session out, so the result
        // depends on the event and its session alone.
        vccore::SessionRecorder::shared().setValue(std::nullopt);
        int flagsBefore = monitor->flags();
        vctest::LogCapture log;

        vc::AuthStateListener::handle({c.event, c.withSession ? std::optional(session) : std::nullopt});

        EXPECT_EQ(vccore::SessionRecorder::shared().getValue().has_value(), c.recorded);
        EXPECT_EQ(monitor->flags() - flagsBefore, c.recorded ? 1 : 0);
        auto records = log.records();
        // The line for the event comes first and is written for ignored events as well. Its
        // session part comes from describe(), which must not reveal the tokens.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].tag, "SupabaseClient+setup");
        EXPECT_EQ(records[0].methodName, "setup(supabaseBaseURL:supabaseKey:)");
        auto carried = c.withSession ? std::optional(session) : std::nullopt;
        EXPECT_EQ(records[0].message, "auth.authStateChanges: event: " + supabase::eventName(c.event) +
                                          ", session: " + vc::AuthStateListener::describe(carried));
        EXPECT_EQ(records[0].level, vccommon::LogLevel::Kind::notice);
        expectNoSecretIn(log.lines());
    }
}

// Without a client there is nothing to bring in line with the store, which the log notes. The
// older session is still kept out, and its arrival still raises the one flag.
TEST_F(AuthStateListenerTest, TheStoredSessionWinsEvenWithoutAClientAndTheStoreIsKept) {
    auto newer = signIn();
    backend.advanceClock(1);
    auto later = signIn();
    vccore::SessionRecorder::shared().setValue(stored(later));
    vctest::LogCapture log;

    vc::AuthStateListener::handle({AuthChangeEvent::tokenRefreshed, newer});

    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), stored(later));
    EXPECT_TRUE(log.hasMessage("No supabaseClient"));
    EXPECT_EQ(monitor->flags(), 1);
    expectNoSecretIn(log.lines());
}

// The listener's thread runs behind the client. A refresh taken after the
// client has linked the account and stored the linked session (same expiry
// second) must not put the old session back; nor may a refresh taken after
// the client dropped that session (its next refresh refused) and a local
// sign-out cleared the store, or the sign-in that follows finds it there and
// keeps it.
TEST_F(AuthStateListenerTest, AChangeForASessionTheClientNoLongerHoldsIsNotRecorded) {
    const auto exp = static_cast<std::int64_t>(vccore::expiresAt(signIn().accessToken)->secondsSince1970());
    const auto old = crafted(exp, "refresh-old");
    auto linked = crafted(exp, "refresh-linked");
    // The added claim gives this session another access token than old, while the subject and the
    // expiry stay the same.
    linked.accessToken = supabasetest::makeJwt(
        {{"sub", "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d"}, {"exp", exp}, {"is_anonymous", false}});
    secrets.push_back(linked.accessToken);
    struct Case {
        std::string label;
        std::optional<Session> held;
    };
    // The newer-session rule would let old in both times: in the first case the expiries are
    // equal, in the second nothing is stored. What keeps it out is the comparison with the session
    // the client holds now.
    const std::vector<Case> cases{
        {"replaced by a linked session that is stored", linked},
        {"dropped, and the store cleared", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto storedBefore = c.held ? std::optional(stored(*c.held)) : std::nullopt;
        vccore::SessionRecorder::shared().setValue(storedBefore);
        const int flagsBefore = monitor->flags();
        // Made anew in each round, so that the signedOut line waited for below belongs to this
        // round's listener.
        vctest::LogCapture log;
        auto stream = std::make_shared<supabase::AuthStateChangeStream>();
        {
            // The second argument tells the listener which session the client holds at present;
            // here it is the linked one or none, and in neither case old.
            vc::AuthStateListener listener(stream, [held = c.held] { return held; });
            stream->push({AuthChangeEvent::tokenRefreshed, old});
            // Changes are handled in order: once this one is logged, the one
            // before it has been dealt with.
            stream->push({AuthChangeEvent::signedOut, std::nullopt});
            // Limits the wait, so a listener that never gets to the second change fails the
            // assertion below instead of hanging the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!log.hasMessage("auth.authStateChanges: event: signedOut, session: nil") &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(log.hasMessage("auth.authStateChanges: event: signedOut, session: nil"));
            stream->finish();
        }
        EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), storedBefore);
        EXPECT_TRUE(log.hasMessage("Not recorded: the client no longer holds this session."));
        // Unlike a session that loses to a newer stored one, a session the client no longer holds
        // raises no flag.
        EXPECT_EQ(monitor->flags(), flagsBefore);
        expectNoSecretIn(log.lines());
    }
}

// Takes the whole path: the client made by setup() reports its changes to its own listener, which
// records the session and raises a flag. The sign-in brings the count to 1 and the refresh to 2.
TEST_F(AuthStateListenerTest, TheCreatedClientsListenerRecordsItsSessions) {
    vctest::LogCapture log;
    auto client = vc::SupabaseClientSetup::setup(backend.url(), backend.anonKey());
    InjectedValues::supabaseClient().set(client);
    EXPECT_EQ(client->options().db.schema, "vel_user_core");

    auto session = client->auth().signInAnonymously();
    secrets.push_back(session.accessToken);
    secrets.push_back(session.refreshToken);
    // The listener runs on another thread, so the store may be read only after the flag has been
    // seen; the test relies on the session being recorded before the flag is raised.
    ASSERT_TRUE(monitor->waitForFlags(1));
    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), stored(session));

    auto refreshed = client->auth().refreshSession();
    secrets.push_back(refreshed.accessToken);
    secrets.push_back(refreshed.refreshToken);
    ASSERT_TRUE(monitor->waitForFlags(2));
    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), stored(refreshed));

    // Gives up both references the test has to the client before the log is checked, while the
    // backend and the log capture still exist.
    InjectedValues::supabaseClient().set(nullptr);
    client.reset();
    expectNoSecretIn(log.lines());
}

}  // namespace
