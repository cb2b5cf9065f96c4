/*
 * Drives SessionEnforcer from several threads to pin down how callers queue, how a missing or lost
 * session is recovered, and which errors, events and log lines come out. Most tests script the
 * credential manager, while recovery goes through the injected sign-in and sign-out slots, filled
 * with fakes or with the real managers on stubbed operations. Stamps drawn from one shared source
 * make the order of steps on different threads comparable. The threaded tests wait until a caller
 * has visibly started or queued before they open the gate that holds the running resolution, since
 * the order in which threads are launched proves nothing.
 */
#include "VeloraCloud/identity/SessionEnforcer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/LogCapture.hpp"
#include "Runtime/MainQueue.hpp"
#include "SessionTestSupport.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"
#include "VeloraCloud/identity/CredentialManager.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"
#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"
#include "VeloraCloudCoreAPI/NotificationNames.hpp"

namespace {

using namespace sessiontest;
using vc::CredentialManagingError;
using vc::SessionEnforcer;
using vccore::VCSession;

const VCSession kSession{"access", "refresh"};

// One resolution as the fake credential manager saw it.
struct Resolution {
    // Both stamps come from the fixture's Stamps, so they can be compared across threads. The end
    // stays 0 while the resolution is still running.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::thread::id thread;
};

// Answers each resolution with its script (by call index), stamping when it
// starts and ends.
class ScriptedCredentialManager : public vc::CredentialManaging {
public:
    using Script = std::function<VCSession(int call)>;

    // The stamps are held by reference, so they must outlive the manager. The tests pass the
    // fixture's own member.
    ScriptedCredentialManager(Stamps& stamps, Script script) : stamps_(stamps), script_(std::move(script)) {}

    // Takes the next call index under the lock but runs the script outside it. A script blocked on
    // a gate therefore does not stop started() or another resolution from getting in, and an
    // overlap would show in the stamps.
    VCSession resolveSession() override {
        Resolution resolution{stamps_.next(), 0, std::this_thread::get_id()};
        int call;
        {
            std::lock_guard lock(mutex_);
            call = static_cast<int>(resolutions_.size());
            resolutions_.push_back(resolution);
        }
        // The end is stamped in a destructor so that it is recorded when the script throws as well
        // as when it returns.
        struct Stamp {
            ScriptedCredentialManager& manager;
            int call;
            ~Stamp() {
                std::lock_guard lock(manager.mutex_);
                // Looks the entry up by index, because a reference taken earlier could dangle
                // after another call's push_back moved the vector.
                manager.resolutions_[static_cast<std::size_t>(call)].end = manager.stamps_.next();
            }
        } stamp{*this, call};
        return script_(call);
    }

    // Returns a copy taken under the lock, so a test can look at it while other threads are still
    // resolving.
    std::vector<Resolution> resolutions() const {
        std::lock_guard lock(mutex_);
        return resolutions_;
    }
    // Counts resolutions that have begun, including those still running or ended by an exception.
    // Tests poll it to learn that a caller is inside the script.
    std::size_t started() const { return resolutions().size(); }

private:
    Stamps& stamps_;
    Script script_;
    mutable std::mutex mutex_;
    std::vector<Resolution> resolutions_;
};

// The call is counted before the behaviour runs, so an attempt that throws still counts. The
// counter is atomic because recovery may run on a thread other than the one that reads it.
class FakeSignIn : public vccoreapi::AnonymousSignInManaging {
public:
    std::atomic<int> calls{0};
    std::function<void()> behaviour = [] {};
    void signIn() override {
        ++calls;
        behaviour();
    }
};

// Works like the fake sign-in but with its own counter, which lets a test tell which of the two
// recoveries was chosen.
class FakeSignOut : public vccoreapi::SignOutLocalDeviceManaging {
public:
    std::atomic<int> calls{0};
    std::function<void()> behaviour = [] {};
    void signOutLocalDevice() override {
        ++calls;
        behaviour();
    }
};

class SessionEnforcerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The enforcer is given just a credential manager and finds its recovery managers through
        // these slots. A test that needs a real manager overwrites the slot afterwards.
        InjectedValues::anonymousSignInManaging().set(signIn);
        InjectedValues::signOutLocalDeviceManaging().set(signOut);
    }
    void TearDown() override {
        // The slots outlive the fixture. Left in place, a manager whose lambdas refer to a
        // finished test's locals could be called by a later test.
        InjectedValues::anonymousSignInManaging().resetForTesting();
        InjectedValues::signOutLocalDeviceManaging().resetForTesting();
    }

    Stamps stamps;
    EventRecorder events{EventRecorder::Slots::trackError};
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeSignOut> signOut = std::make_shared<FakeSignOut>();
};

TEST_F(SessionEnforcerTest, ConcurrentCallersAreServedOneAtATimeInArrivalOrder) {
    Gate firstMayFinish;
    auto manager = std::make_shared<ScriptedCredentialManager>(stamps, [&](int call) {
        if (call == 0) {
            firstMayFinish.wait();
        }
        return kSession;
    });
    SessionEnforcer enforcer(manager);

    std::optional<VCSession> results[3];
    std::vector<std::thread> callers;
    std::vector<std::thread::id> callerIds;
    // The first caller must be inside its resolution before the second is launched, and the second
    // must be queued before the third. These waits fix the arrival order that is checked at the
    // end.
    callers.emplace_back([&] { results[0] = enforcer.enforce(); });
    waitUntil([&] { return manager->started() == 1; });
    callers.emplace_back([&] { results[1] = enforcer.enforce(); });
    waitUntil([&] { return enforcer.queuedRequestCount() == 1; });
    callers.emplace_back([&] { results[2] = enforcer.enforce(); });
    waitUntil([&] { return enforcer.queuedRequestCount() == 2; });
    EXPECT_EQ(manager->started(), 1u) << "nobody starts while the first resolution runs";
    // The ids have to be read before the join, because a joined std::thread reports the empty id.
    for (auto& caller : callers) {
        callerIds.push_back(caller.get_id());
    }
    firstMayFinish.open();
    for (auto& caller : callers) {
        caller.join();
    }

    const auto resolutions = manager->resolutions();
    ASSERT_EQ(resolutions.size(), 3u) << "requests are never merged";
    // Resolutions are listed in the order they started, and each ran on its caller's own thread,
    // so entry i must carry the id of the caller that arrived as number i.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], kSession);
        EXPECT_EQ(resolutions[i].thread, callerIds[i]) << "served in arrival order";
        EXPECT_LT(resolutions[i].start, resolutions[i].end);
        if (i > 0) {
            // No overlap means a later start than the previous end: if one resolution ends at
            // stamp 2, the next may start at 3 but not at 1.
            EXPECT_GT(resolutions[i].start, resolutions[i - 1].end) << "resolution " << i << " overlapped";
        }
    }
    EXPECT_FALSE(enforcer.isEnforcing());
    EXPECT_TRUE(events.events().empty());
}

TEST_F(SessionEnforcerTest, CallerQueuedBehindAnAnonymousSignInDoesNotSignInAgain) {
    // Guards the two sessions below, which the operations read and write on the callers' threads.
    std::mutex stateMutex;
    // The session held by the client and the one in the local store both begin empty, so the first
    // caller can get a session only by signing in.
    std::optional<supabase::Session> client;
    std::optional<VCSession> store;
    auto clock = std::make_shared<runtime::ManualClock>();
    // Taken from the manual clock that the credential manager also reads, so an expiry of now +
    // 3600 leaves exactly an hour however long the test runs.
    const auto now = static_cast<std::int64_t>(secondsSince1970(clock->now()));

    auto credentials = std::make_shared<vc::CredentialManager>(vc::CredentialManager::Operations{
        .readSessionFromLocalStore =
            [&] {
                std::lock_guard lock(stateMutex);
                return store;
            },
        .writeSessionToLocalStore =
            [&](const VCSession& session) {
                std::lock_guard lock(stateMutex);
                store = session;
            },
        .setSession = [](const VCSession& session) { return session; },
        .refreshSession = [](const VCSession& session) { return session; },
        .getNativeSession =
            [&] {
                std::lock_guard lock(stateMutex);
                return client;
            },
        .clock = clock,
    });
    SessionEnforcer enforcer(credentials);

    std::atomic<int> backendSignIns{0};
    Gate signInMayFinish;
    foundation::NotificationCenter center;
    InjectedValues::anonymousSignInManaging().set(std::make_shared<vc::AnonymousSignInManager>(
        vc::AnonymousSignInManager::Operations{
            .nativeSignIn =
                [&](const foundation::UUID&, const std::string&, const std::string&) {
                    // Counted before the wait, because the test uses the counter as its sign that
                    // the first caller is inside the sign-in.
                    ++backendSignIns;
                    // Waits before taking the lock, so the operations that read the sessions are
                    // not blocked while the sign-in is held up.
                    signInMayFinish.wait();
                    auto session = nativeSession(now + 3600, "anonymous");
                    std::lock_guard lock(stateMutex);
                    client = session;
                    return session;
                },
            .readSessionFromLocalStore =
                [&] {
                    std::lock_guard lock(stateMutex);
                    return store;
                },
            .writeSessionToLocalStore =
                [&](const VCSession& session) {
                    std::lock_guard lock(stateMutex);
                    store = session;
                },
            .getDeviceID = [](bool) { return std::optional(foundation::UUID()); },
            .upsertDevice = [] {},
            .notificationCenter = &center,
        }));

    std::optional<VCSession> first;
    std::optional<VCSession> second;
    std::thread a([&] { first = enforcer.enforce(); });
    // The second caller has to queue while the sign-in is still running. If it came later it would
    // simply find a stored session and prove nothing about queueing.
    waitUntil([&] { return backendSignIns.load() == 1; });
    std::thread b([&] { second = enforcer.enforce(); });
    waitUntil([&] { return enforcer.queuedRequestCount() == 1; });
    signInMayFinish.open();
    a.join();
    b.join();

    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // The label passed to nativeSession shows up in the refresh token, which ties the session of
    // both callers to the sign-in.
    EXPECT_EQ(first->refreshToken, "refresh-anonymous");
    // The queued caller still gets a resolution of its own, but by then the first one has left a
    // valid session behind, so no second sign-in is needed.
    EXPECT_EQ(backendSignIns.load(), 1);
}

TEST_F(SessionEnforcerTest, OfflineFailureGivesSessionFailureAndTheNextRequestResolvesAfresh) {
    vctest::LogCapture logs;
    Gate firstMayFail;
    auto manager = std::make_shared<ScriptedCredentialManager>(stamps, [&](int call) -> VCSession {
        if (call == 0) {
            firstMayFail.wait();
            throw vc::InternalError::noInternetConnection();
        }
        return kSession;
    });
    SessionEnforcer enforcer(manager);

    std::exception_ptr firstError;
    std::optional<VCSession> second;
    // The exception is caught inside the thread, since one that escapes a std::thread function
    // ends the process. The pointer carries it over to the test thread.
    std::thread a([&] {
        try {
            enforcer.enforce();
        } catch (...) {
            firstError = std::current_exception();
        }
    });
    waitUntil([&] { return manager->started() == 1; });
    std::thread b([&] { second = enforcer.enforce(); });
    waitUntil([&] { return enforcer.queuedRequestCount() == 1; });
    firstMayFail.open();
    a.join();
    b.join();

    // Rethrowing a null exception pointer is undefined, so the test has to stop here if nothing
    // was caught.
    ASSERT_TRUE(firstError);
    try {
        std::rethrow_exception(firstError);
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error.kind(), vc::InternalError::Kind::sessionFailure);
    }
    EXPECT_EQ(second, kSession);
    // Two resolutions show that the queued caller did not inherit the first one's failure.
    EXPECT_EQ(manager->started(), 2u);

    const auto reported = events.events();
    // One failed request gives two events: the first says without parameters that there is no
    // session, the second carries the error the caller receives. That error is sessionFailure, not
    // the lost connection behind it.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].name, velmodels::String::sessionEnforcerNoSession);
    EXPECT_FALSE(reported[0].parameters.has_value());
    EXPECT_EQ(reported[1].name, velmodels::String::sessionEnforcerEnforce1);
    EXPECT_EQ(reported[1].parameters,
              (nlohmann::json{{"error", vc::InternalError::sessionFailure().localizedDescription()}}));

    std::vector<vccommon::LogRecord> lines;
    // Other components may log during the capture too, so only the enforcer's own lines are kept.
    for (const auto& record : logs.records()) {
        if (record.tag == "SessionEnforcer") {
            lines.push_back(record);
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.methodName, "performEnforce()");
        EXPECT_EQ(line.level, vccommon::LogLevel::Kind::error);
    }
    // The original cause appears in this log line, while the caller and the events see
    // sessionFailure.
    EXPECT_EQ(lines[0].message, "Error: noInternetConnection");
    EXPECT_EQ(lines[1].message, "No session found, exiting...");
}

// What one resolution does: session returns kSession, and the other three throw the matching
// error.
enum class Outcome { session, noSession, sessionLost, fail };

struct RecoveryCase {
    const char* name;
    // The result of call 0, which also decides the recovery: noSession leads to a sign-in,
    // sessionLost to a sign-out.
    Outcome first;
    // Makes the recovery throw. The retry value is then not reached, although the table still
    // gives one.
    bool recoveryFails;
    // The result of every call after the first.
    Outcome retry;
    // What the caller gets: the session, or an error whose description is this.
    const char* expectedError;
};

TEST_F(SessionEnforcerTest, RecoveryFromNoSessionAndLostSession) {
    // Recovery is tried once. In the third case call 0 finds no session, the sign-in runs, call 1
    // finds none again, and the caller gets noSession after two resolutions and one sign-in.
    const RecoveryCase cases[] = {
        {"no session, sign-in, retry succeeds", Outcome::noSession, false, Outcome::session, nullptr},
        {"no session, sign-in fails", Outcome::noSession, true, Outcome::session,
         "AnonymousSignInManagingError.noDeviceID"},
        {"no session, retry finds none again", Outcome::noSession, false, Outcome::noSession, "noSession"},
        {"lost, sign-out, retry succeeds", Outcome::sessionLost, false, Outcome::session, nullptr},
        {"lost, sign-out fails", Outcome::sessionLost, true, Outcome::session, "AnonymousSignInManagingError.noDeviceID"},
        {"lost, retry lost again", Outcome::sessionLost, false, Outcome::sessionLost, "sessionLost"},
        {"no session, retry fails offline", Outcome::noSession, false, Outcome::fail, "noInternetConnection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes belong to the fixture and are shared by all cases, so their counters have to
        // start again from zero.
        signIn->calls = 0;
        signOut->calls = 0;
        const auto recoveryFailure = [&] {
            if (c.recoveryFails) {
                throw vccore::AnonymousSignInManagingError::noDeviceID();
            }
        };
        // Both fakes fail or succeed alike, so the counters alone show which recovery the enforcer
        // picked.
        signIn->behaviour = recoveryFailure;
        signOut->behaviour = recoveryFailure;
        const auto answer = [](Outcome outcome) -> VCSession {
            switch (outcome) {
                case Outcome::noSession: throw CredentialManagingError::noSession();
                case Outcome::sessionLost: throw CredentialManagingError::sessionLost();
                case Outcome::fail: throw vc::InternalError::noInternetConnection();
                case Outcome::session: break;
            }
            return kSession;
        };
        auto manager = std::make_shared<ScriptedCredentialManager>(
            stamps, [&](int call) { return answer(call == 0 ? c.first : c.retry); });
        SessionEnforcer enforcer(manager);
        // The recorder keeps the events of earlier cases, so each case is measured against the
        // count before it.
        const auto before = events.events().size();

        // Stays empty when nothing is thrown, so a case that returns a session where an error was
        // expected fails at the comparison below.
        std::string error;
        try {
            EXPECT_EQ(enforcer.enforce(), kSession);
        } catch (const foundation::Error& e) {
            error = e.description();
        }
        EXPECT_EQ(error, c.expectedError ? c.expectedError : "");
        EXPECT_EQ(signIn->calls.load(), c.first == Outcome::noSession ? 1 : 0);
        EXPECT_EQ(signOut->calls.load(), c.first == Outcome::sessionLost ? 1 : 0);
        // A failed recovery ends the request before the retry, leaving one resolution. In all
        // other cases the retry makes it two.
        EXPECT_EQ(manager->started(), c.recoveryFails ? 1u : 2u);
        const auto reported = events.events();
        if (c.expectedError) {
            ASSERT_EQ(reported.size(), before + 1) << "the retry's error is passed on, not turned into sessionFailure";
            EXPECT_EQ(reported.back().name, velmodels::String::sessionEnforcerEnforce1);
        } else {
            EXPECT_EQ(reported.size(), before);
        }
        EXPECT_FALSE(enforcer.isEnforcing());
    }
}

// An observer of a notification posted on the resolving thread calls
// enforce() synchronously: it cannot wait for the resolution it is part of.
TEST_F(SessionEnforcerTest, EnforceFromAnObserverOnTheResolvingThreadDoesNotDeadlock) {
    std::atomic<bool> signedIn{false};
    auto manager = std::make_shared<ScriptedCredentialManager>(stamps, [&](int) -> VCSession {
        if (!signedIn) {
            throw CredentialManagingError::noSession();
        }
        return kSession;
    });
    SessionEnforcer enforcer(manager);

    // A centre of its own keeps this test's notifications apart from observers registered on the
    // default one.
    foundation::NotificationCenter center;
    std::optional<VCSession> fromObserver;
    auto observation = center.addObserver(vc::NotificationName::didCompleteAnonymousSignIn,
                                          [&](const foundation::Notification&) { fromObserver = enforcer.enforce(); });
    // Needs no lock, unlike the sessions in the queueing test above, because a single thread
    // enforces here.
    std::optional<VCSession> stored;
    InjectedValues::anonymousSignInManaging().set(std::make_shared<vc::AnonymousSignInManager>(
        vc::AnonymousSignInManager::Operations{
            .nativeSignIn =
                [&](const foundation::UUID&, const std::string&, const std::string&) {
                    // Set before the manager can post its notification, so the observer's nested
                    // enforce() finds a session instead of starting another sign-in.
                    signedIn = true;
                    // As seconds since 1970 this expiry lies in the year 2096, so the session is
                    // not close to running out by the real clock.
                    return nativeSession(4'000'000'000, "anonymous");
                },
            .readSessionFromLocalStore = [&] { return stored; },
            .writeSessionToLocalStore = [&](const VCSession& session) { stored = session; },
            .getDeviceID = [](bool) { return std::optional(foundation::UUID()); },
            .upsertDevice = [] {},
            .notificationCenter = &center,
        }));

    // Enforcing on another thread lets this one wait with a time limit instead of blocking in
    // enforce() itself.
    auto outer = std::async(std::launch::async, [&] { return enforcer.enforce(); });
    ASSERT_EQ(outer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
    EXPECT_EQ(outer.get(), kSession);
    EXPECT_EQ(fromObserver, kSession);
    EXPECT_FALSE(enforcer.isEnforcing());
}

// An observer of the sign-out's notification, on the main thread, blocks in
// enforce(), queued behind the resolution that signs the device out: the
// sign-out waits for that delivery, but must not wait for good.
TEST_F(SessionEnforcerTest, EnforceOnTheMainThreadWhileASignOutPostsThereDoesNotDeadlock) {
    // Resolutions report a lost session until the fake sign-in sets this flag, so a success proves
    // that the whole recovery has run.
    std::atomic<bool> recovered{false};
    auto manager = std::make_shared<ScriptedCredentialManager>(stamps, [&](int) -> VCSession {
        if (!recovered) {
            throw CredentialManagingError::sessionLost();
        }
        return kSession;
    });
    SessionEnforcer enforcer(manager);

    foundation::NotificationCenter center;
    std::promise<VCSession> observerResult;
    std::atomic<int> observerCalls{0};
    auto observation = center.addObserver(vccoreapi::NotificationName::didSignOutLocalDevice,
                                          [&](const foundation::Notification&) {
                                              // A promise accepts one value and throws on a
                                              // second, so just the first delivery enforces and
                                              // answers.
                                              if (++observerCalls == 1) {
                                                  observerResult.set_value(enforcer.enforce());
                                              }
                                          });
    Gate mainThreadQueued;
    // Holds the recovery open until the main thread's request is in the queue. Otherwise the
    // resolution could finish first and the two would not wait on each other.
    signIn->behaviour = [&] {
        mainThreadQueued.wait();
        recovered = true;
    };
    // The real sign-out manager takes the fake's place, because its delivery on the main thread is
    // what could deadlock. The sign-in stays the fixture's fake.
    InjectedValues::signOutLocalDeviceManaging().set(
        std::make_shared<vc::SignOutLocalDeviceManager>(vc::SignOutLocalDeviceManager::Operations{
            .clearSessionRecord = [] {},
            .resetCurrentLanguageCode = [] {},
            .notificationCenter = &center,
        }));

    auto outer = std::async(std::launch::async, [&] { return enforcer.enforce(); });
    // The single queued request is the observer's: it shows that the sign-out has been delivered
    // and that the main thread is now blocked behind the outer resolution.
    waitUntil([&] { return enforcer.queuedRequestCount() == 1; });
    mainThreadQueued.open();
    ASSERT_EQ(outer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
    EXPECT_EQ(outer.get(), kSession);
    auto fromMain = observerResult.get_future();
    ASSERT_EQ(fromMain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fromMain.get(), kSession);
    // The observer's result becomes ready before its delivery has returned. Draining the main
    // queue lets that delivery end before the locals it refers to go away.
    runtime::MainQueue::shared().sync([] {});
}

// The main thread already waits in enforce() when a resolution on another
// thread signs the device out: the sign-out's notification reaches the host
// on the main thread before the new anonymous sign-in starts, and nobody
// waits for good, also when the observer enforces again from there.
TEST_F(SessionEnforcerTest, AMainThreadWaitingInEnforceDeliversTheSignOutBeforeTheNewSignIn) {
    for (const bool observerEnforces : {false, true}) {
        SCOPED_TRACE(observerEnforces ? "the observer enforces too" : "the observer only listens");
        std::atomic<bool> recovered{false};
        Gate mainThreadWaits;
        auto manager = std::make_shared<ScriptedCredentialManager>(stamps, [&](int call) -> VCSession {
            // Just the first resolution is held, so the session is reported lost after the main
            // thread has begun to wait. The retry and the queued request run straight through.
            if (call == 0) {
                mainThreadWaits.wait();
            }
            if (!recovered) {
                throw CredentialManagingError::sessionLost();
            }
            return kSession;
        });
        SessionEnforcer enforcer(manager);

        foundation::NotificationCenter center;
        // Zero stands for not delivered and is ruled out before the order is compared.
        std::atomic<std::uint64_t> deliveredAt{0};
        std::atomic<bool> deliveredOnMainThread{false};
        std::optional<VCSession> fromObserver;
        auto observation = center.addObserver(vccoreapi::NotificationName::didSignOutLocalDevice,
                                              [&](const foundation::Notification&) {
                                                  // Stamped before the nested enforce(), so that the
                                                  // time of delivery is measured and not the time the
                                                  // observer finished.
                                                  deliveredAt = stamps.next();
                                                  deliveredOnMainThread = runtime::MainQueue::isMainThread();
                                                  if (observerEnforces) {
                                                      fromObserver = enforcer.enforce();
                                                  }
                                              });
        std::atomic<std::uint64_t> signInAt{0};
        signIn->behaviour = [&] {
            // Drawn from the same Stamps as the delivery, which makes the two comparable although
            // they may be taken on different threads.
            signInAt = stamps.next();
            recovered = true;
        };
        InjectedValues::signOutLocalDeviceManaging().set(
            std::make_shared<vc::SignOutLocalDeviceManager>(vc::SignOutLocalDeviceManager::Operations{
                .clearSessionRecord = [] {},
                .resetCurrentLanguageCode = [] {},
                .notificationCenter = &center,
            }));

        auto outer = std::async(std::launch::async, [&] { return enforcer.enforce(); });
        waitUntil([&] { return manager->started() == 1; });
        std::promise<VCSession> mainResult;
        // Posted with async because a sync call would block this thread until enforce() returned,
        // and the gate that lets it return is opened further down.
        runtime::MainQueue::shared().async([&] { mainResult.set_value(enforcer.enforce()); });
        waitUntil([&] { return enforcer.queuedRequestCount() == 1; });
        // By now the main thread sits in enforce(), so the sign-out can reach its observer there
        // only if that waiting call lets the delivery run.
        mainThreadWaits.open();

        ASSERT_EQ(outer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
        EXPECT_EQ(outer.get(), kSession);
        auto fromMain = mainResult.get_future();
        ASSERT_EQ(fromMain.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
        EXPECT_EQ(fromMain.get(), kSession);
        // The block posted above uses locals of this iteration and may still be returning after
        // its result is ready, so the queue is drained before they are destroyed.
        runtime::MainQueue::shared().sync([] {});

        ASSERT_NE(deliveredAt.load(), 0u);
        EXPECT_LT(deliveredAt.load(), signInAt.load()) << "the host heard of the sign-out first";
        EXPECT_TRUE(deliveredOnMainThread.load());
        if (observerEnforces) {
            EXPECT_EQ(fromObserver, kSession);
        }
        EXPECT_FALSE(enforcer.isEnforcing());
        EXPECT_EQ(enforcer.queuedRequestCount(), 0u);
    }
}

}  // namespace
