/*
 * Drives vc::ExplicitSignInManager against fakes and checks which steps it takes, and in what
 * order. The refresher and upserter go into injection slots while the fixture's operations()
 * supplies the sign-in, link, store and device-ID calls; these all write to one shared Journal, so
 * a test can compare whole sequences. Session tokens carry their own history, which lets a journal
 * line show the session that reached a step. A derived fixture also fills the network and
 * session-enforcing slots to exercise the manager's built-in anonymity check, and two gates hold a
 * link open so that sign-ups overlap.
 */
#include "VeloraCloud/identity/ExplicitSignInManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Combine/CurrentValueSubject.hpp"
#include "SessionTestSupport.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using sessiontest::Gate;
using sessiontest::waitUntil;

// Everything the manager calls, in the order it called it.
class Journal {
public:
    // Locked because the duplicate sign-up test adds steps from a second thread while the test
    // thread reads them.
    void add(std::string step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }
    // Hands back a copy made under the lock, so a test can keep it as a snapshot and compare it
    // with the journal after further calls.
    std::vector<std::string> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
};

class JournalingRefresher : public vc::SessionRefreshing {
public:
    explicit JournalingRefresher(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    vccore::VCSession refresh(const vccore::VCSession& session) override {
        journal_->add("refresh " + session.accessToken);
        // Each refresh appends "+r" to the access token, so the token counts its refreshes:
        // "signed-in" becomes "signed-in+r", then "signed-in+r+r". The refresh token passes
        // through unchanged.
        return {session.accessToken + "+r", session.refreshToken};
    }

private:
    std::shared_ptr<Journal> journal_;
};

class JournalingUpserter : public vc::DeviceUpserting {
public:
    explicit JournalingUpserter(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void upsert() override {
        // Recorded before the throw, so a failed upsert still appears in the journal.
        journal_->add("upsert");
        if (fail.load()) throw std::runtime_error("upsert failed");
    }
    // Read at each call, so a test can switch failure on or off between two calls to the same
    // manager.
    std::atomic<bool> fail{false};

private:
    std::shared_ptr<Journal> journal_;
};

// The access token is the bare name, so journal entries tell whether a session came from the
// sign-in or from the link.
supabase::Session backendSession(const std::string& name) {
    supabase::Session session;
    session.accessToken = name;
    session.refreshToken = "refresh-" + name;
    return session;
}

class ExplicitSignInManagerTest : public ::testing::Test {
protected:
    // The members declared below have their initializers run before this body, so journal and
    // upserter already exist here.
    ExplicitSignInManagerTest() {
        InjectedValues::sessionRefreshing().set(std::make_shared<JournalingRefresher>(journal));
        InjectedValues::deviceUpserting().set(upserter);
    }
    ~ExplicitSignInManagerTest() override {
        InjectedValues::sessionRefreshing().resetForTesting();
        InjectedValues::deviceUpserting().set(nullptr);
    }

    // The lambdas capture this, so a manager built from them must not be used after the fixture is
    // gone. They read linkError, holdLink and isAnonymous when called, so a test may change those
    // after building the manager.
    vc::ExplicitSignInManager::Operations operations() {
        vc::ExplicitSignInManager::Operations ops;
        ops.nativeSignIn = [this](vc::Provider provider) {
            journal->add("signIn " + std::string(provider.rawValue()));
            return backendSession("signed-in");
        };
        ops.nativeLink = [this](vc::Provider provider) {
            journal->add("link " + std::string(provider.rawValue()));
            // Opened after the journal entry, so a test that has waited on this gate is sure to
            // find the link step recorded.
            linkStarted.open();
            if (holdLink.load()) linkRelease.wait();
            if (linkError) std::rethrow_exception(linkError);
            return backendSession("linked");
        };
        ops.writeSessionToLocalStore = [this](const vccore::VCSession& session) {
            journal->add("store " + session.accessToken);
        };
        ops.getDeviceID = [this](bool createIfMissing) -> std::optional<foundation::UUID> {
            // The entry keeps the value of the flag, which lets a test tell a plain lookup from
            // one that may create an ID.
            journal->add(createIfMissing ? "deviceID create" : "deviceID");
            return std::nullopt;
        };
        ops.getUserIsAnonymous = [this] { return isAnonymous; };
        return ops;
    }

    // Must stay above upserter: members initialise in declaration order, and upserter's
    // initializer copies this pointer.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<JournalingUpserter> upserter = std::make_shared<JournalingUpserter>(journal);
    // True by default so that signUp goes on to link; with false or no value it is expected to do
    // nothing.
    std::optional<bool> isAnonymous = true;
    // Null means the link succeeds. Otherwise it is rethrown after the link step has been
    // recorded.
    std::exception_ptr linkError;
    std::atomic<bool> holdLink{false};
    Gate linkStarted;
    Gate linkRelease;
};

// The device ID is requested with creation allowed, ahead of the upsert. The second refresh starts
// from the result of the first, as "refresh signed-in+r" shows, and the only store holds the
// twice-refreshed session.
TEST_F(ExplicitSignInManagerTest, SignInRefreshesUpsertsRefreshesAgainAndStoresTheSecondSession) {
    vc::ExplicitSignInManager manager(operations());
    manager.signIn(vc::Provider::apple);
    EXPECT_EQ(journal->steps(), (std::vector<std::string>{"signIn apple", "refresh signed-in", "deviceID create",
                                                           "upsert", "refresh signed-in+r", "store signed-in+r+r"}));
}

TEST_F(ExplicitSignInManagerTest, AFailedUpsertEndsTheSignInButNotTheSignUp) {
    upserter->fail.store(true);
    vc::ExplicitSignInManager manager(operations());
    EXPECT_THROW(manager.signIn(vc::Provider::google), std::runtime_error);
    // With upsert as the last step, neither the second refresh nor the store has run.
    EXPECT_EQ(journal->steps().back(), "upsert");

    // An exception escaping here would fail the test, so the plain call itself checks that signUp
    // swallows the upsert failure. Its session was stored before the upsert, hence the search for
    // "store linked+r" while "upsert" is last.
    manager.signUp(vc::Provider::google);
    EXPECT_EQ(journal->steps().back(), "upsert");
    const auto steps = journal->steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "store linked+r"), steps.end());
    // The guard is free again afterwards.
    upserter->fail.store(false);
    manager.signUp(vc::Provider::google);
    // The four new steps are the link, one refresh, the store and the upsert. If the failed upsert
    // had left the guard taken, this sign-up would have returned early and added none.
    EXPECT_EQ(journal->steps().size(), steps.size() + 4);
}

TEST_F(ExplicitSignInManagerTest, SignUpLinksOnlyAnAnonymousUser) {
    for (const auto answer : {std::optional<bool>(false), std::optional<bool>()}) {
        isAnonymous = answer;
        vc::ExplicitSignInManager manager(operations());
        manager.signUp(vc::Provider::apple);
        // Both rounds share one journal, so it has to stay empty throughout.
        EXPECT_TRUE(journal->steps().empty());
    }
}

// The default anonymity check reads the access token as the facade's
// getAccessToken() does, the offline fallback to the stored token included.
class DefaultAnonymityCheckTest : public ExplicitSignInManagerTest {
protected:
    // The base constructor has already installed the refresher and upserter, so a sign-up here can
    // run its full course.
    DefaultAnonymityCheckTest() {
        InjectedValues::networkObservable().set(network);
        InjectedValues::sessionEnforcing().set(enforcer);
    }
    ~DefaultAnonymityCheckTest() override {
        InjectedValues::sessionEnforcing().resetForTesting();
        InjectedValues::networkObservable().resetForTesting();
    }

    class Network : public vccore::NetworkObserving {
    public:
        combine::CurrentValueSubject<bool>& isConnectedSubject() override { return online; }
        void start() override {}
        combine::CurrentValueSubject<bool> online{true};
    };
    class Enforcer : public vccore::SessionEnforcing {
    public:
        vccore::VCSession enforce() override {
            // Counted before the possible throw, so failed enforcements are included in the total.
            ++calls;
            if (failure) std::rethrow_exception(failure);
            return session;
        }
        std::atomic<int> calls{0};
        std::exception_ptr failure;
        vccore::VCSession session;
    };

    // No value leaves the claim out of the token altogether, which is a different case from a
    // claim that says false.
    static vccore::VCSession withAnonymity(std::optional<bool> anonymous) {
        nlohmann::json claims{{"sub", "user"}};
        if (anonymous) claims["is_anonymous"] = *anonymous;
        return {vccoretest::token(claims), "refresh"};
    }

    vctest::ScopedFileRoots roots;
    std::shared_ptr<Network> network = std::make_shared<Network>();
    std::shared_ptr<Enforcer> enforcer = std::make_shared<Enforcer>();
};

TEST_F(DefaultAnonymityCheckTest, SignUpLinksWhenTheTokenItReadsIsAnonymous) {
    struct Case {
        const char* name;
        bool online;
        std::exception_ptr enforcementFailure;
        std::optional<bool> enforcedAnonymous;
        // The outer optional says whether a session is stored, the inner one whether its token has
        // the claim. So std::optional<bool>() means a stored token without the claim, while
        // std::nullopt means no stored session.
        std::optional<std::optional<bool>> storedAnonymous;  // none: nothing stored
        bool links;
        int enforcements;
    };
    const auto offlineFailure = std::make_exception_ptr(velmodels::VeloraCloudError::noInternetConnection());
    const auto otherFailure = std::make_exception_ptr(vc::InternalError::sessionFailure());
    // Where both tokens exist and differ, the outcome shows which one was read. In the first row
    // the enforced token says true and the stored one false, so a link proves the enforced token
    // was used. In the row where enforcement fails otherwise, the stored token says true and still
    // no link may follow: only the offline error leads to the fallback.
    const Case cases[] = {
        {"online, anonymous session", true, nullptr, true, std::optional<bool>(false), true, 1},
        {"online, signed-in session", true, nullptr, false, std::optional<bool>(true), false, 1},
        {"enforcement finds the device offline, stored anonymous", true, offlineFailure, true,
         std::optional<bool>(true), true, 1},
        {"enforcement finds the device offline, nothing stored", true, offlineFailure, true, std::nullopt, false, 1},
        {"enforcement fails otherwise", true, otherFailure, true, std::optional<bool>(true), false, 1},
        {"offline, stored anonymous", false, nullptr, false, std::optional<bool>(true), true, 0},
        {"offline, stored without the claim", false, nullptr, true, std::optional<bool>(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network->online.send(c.online);
        enforcer->calls = 0;
        enforcer->failure = c.enforcementFailure;
        enforcer->session = withAnonymity(c.enforcedAnonymous);
        vccore::SessionRecorder::shared().setValue(
            c.storedAnonymous ? std::optional(withAnonymity(*c.storedAnonymous)) : std::nullopt);
        auto ops = operations();
        // Without this operation the manager falls back on its own anonymity check, the subject of
        // this test.
        ops.getUserIsAnonymous = nullptr;
        vc::ExplicitSignInManager manager(ops);
        const auto before = journal->steps().size();

        manager.signUp(vc::Provider::google);
        const auto steps = journal->steps();
        // The journal keeps growing across the cases, so only steps added after `before` are
        // counted.
        EXPECT_EQ(std::count(steps.begin() + static_cast<std::ptrdiff_t>(before), steps.end(), "link google"),
                  c.links ? 1 : 0);
        EXPECT_EQ(enforcer->calls.load(), c.enforcements);
    }
}

TEST_F(ExplicitSignInManagerTest, AnAlreadyLinkedIdentityNamesTheRequestedProviderWithoutLogging) {
    vctest::LogCapture logs;
    // The link error names apple while the sign-up asks for google. The caught error must name
    // google, so passing the original error along unchanged would fail the test.
    linkError = std::make_exception_ptr(vc::InternalError::alreadylinkedFailure(vc::Provider::apple));
    vc::ExplicitSignInManager manager(operations());
    try {
        manager.signUp(vc::Provider::google);
        ADD_FAILURE() << "returned";
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error, vc::InternalError::alreadylinkedFailure(vc::Provider::google));
    }
    for (const auto& record : logs.records()) EXPECT_NE(record.tag, "VeloraCloud/ExplicitSignInManager");
}

TEST_F(ExplicitSignInManagerTest, AnotherLinkFailureIsLoggedThrownAndFreesTheGuard) {
    vctest::LogCapture logs;
    linkError = std::make_exception_ptr(std::runtime_error("network down"));
    vc::ExplicitSignInManager manager(operations());
    EXPECT_THROW(manager.signUp(vc::Provider::apple), std::runtime_error);
    bool logged = false;
    for (const auto& record : logs.records()) {
        // All four fields have to match in one and the same record; matches spread over several
        // records do not count.
        logged = logged || (record.tag == "VeloraCloud/ExplicitSignInManager" && record.methodName == "signUp(provider:)" &&
                            record.message == "Error: network down" && record.level == vccommon::LogLevel::Kind::error);
    }
    EXPECT_TRUE(logged);

    // The link lambda reads linkError at call time, so the same manager now succeeds. Reaching
    // "upsert" shows that the failed attempt released the guard.
    linkError = nullptr;
    manager.signUp(vc::Provider::apple);
    EXPECT_EQ(journal->steps().back(), "upsert");
}

TEST_F(ExplicitSignInManagerTest, ADuplicateSignUpWhileALinkRunsLogsAndReturns) {
    vctest::LogCapture logs;
    holdLink.store(true);
    vc::ExplicitSignInManager manager(operations());
    std::thread first([&] { manager.signUp(vc::Provider::google); });
    // Makes sure google holds the guard first; without this wait the apple call could start
    // earlier and become the one that links.
    linkStarted.wait();

    manager.signUp(vc::Provider::apple);  // returns while the first still waits for its page
    EXPECT_TRUE(logs.hasMessage("Link already in progress \u2014 ignoring duplicate attempt"));
    EXPECT_EQ(journal->steps(), std::vector<std::string>{"link google"});

    // Must come before the join, since the first thread stays blocked inside its link until the
    // gate opens.
    linkRelease.open();
    first.join();
    holdLink.store(false);
    manager.signUp(vc::Provider::apple);
    const auto steps = journal->steps();
    // A count of one shows two things: the guard is free after the first link ends, and the
    // ignored apple attempt was dropped, not queued for later.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "link apple"), 1);
}

}  // namespace
