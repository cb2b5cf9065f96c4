/*
 * Checks the blocking sign-in call against a fake system session that tests install through the
 * injected session starter. A Script says whether the session starts, what it reports, how often
 * and on which thread; `use` turns it into a starter that also records what it was asked to open.
 * `authenticate` calls that starter, waits for its completion, then either returns the callback
 * URL or throws. The starter lives outside the fixture, so it has to be set before each call and
 * is reset when the fixture goes away.
 */
#include "VeloraCloud/identity/WebAuthenticator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Foundation/Error.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"

namespace {

constexpr char kExpected[] = "co.velora.user-management://login-callback/";
constexpr char kPage[] = "http://127.0.0.1:1/link";

// What the fake system session does once started.
struct Script {
    bool starts = true;
    std::optional<std::string> url = std::nullopt;
    std::exception_ptr error = nullptr;
    bool completeTwice = false;   // a second, different outcome follows the first
    bool completeOnOtherThread = false;
};

class WebAuthenticatorTest : public ::testing::Test {
protected:
    // The installed starter captures `this`, so it must not stay registered after the fixture is
    // destroyed.
    ~WebAuthenticatorTest() override { InjectedValues::webAuthenticationSessionStarter().resetForTesting(); }

    void use(Script script) {
        InjectedValues::webAuthenticationSessionStarter().set(
            [this, script](const std::string& url, const std::string& scheme, vc::WebAuthenticator::Completion done) {
                starts.fetch_add(1);
                openedURL = url;
                callbackScheme = scheme;
                // Copies the script and the completion, because this closure can run on a detached
                // thread or from `lateCompletion`, after the starter call has returned.
                auto complete = [script, done] {
                    done(script.url, script.error);
                    // The second outcome has another host, so if it replaced the first, a test
                    // expecting `cancelled` would see a different result.
                    if (script.completeTwice) done(std::string("co.velora.user-management://other"), nullptr);
                };
                if (!script.starts) {
                    // A refused start does not complete here; the closure is kept so that a test
                    // can fire it after `authenticate` has already thrown.
                    lateCompletion = complete;
                    return false;
                }
                if (script.completeOnOtherThread) {
                    std::thread(complete).detach();
                } else {
                    complete();
                }
                return true;
            });
    }

    // The error `authenticate` throws, or a test failure when it returns.
    vc::WebAuthenticatorAuthError authError() {
        try {
            auto url = vc::WebAuthenticator::authenticate(kPage, kExpected);
            ADD_FAILURE() << "returned " << url;
        } catch (const vc::WebAuthenticatorAuthError& error) {
            return error;
        }
        // Reached only after the failure above was recorded, so a test that expects
        // `failedToStart` still fails when `authenticate` returns a URL.
        return vc::WebAuthenticatorAuthError::failedToStart();
    }

    std::atomic<int> starts{0};
    std::function<void()> lateCompletion;
    std::string openedURL;
    std::string callbackScheme;
};

TEST_F(WebAuthenticatorTest, ReturnsACallbackWithTheExpectedSchemeHostAndPath) {
    // The match ignores the case of the scheme, treats a missing path like "/", and leaves query
    // and fragment out. The caller gets the URL exactly as delivered, capitals included.
    const char* accepted[] = {
        "co.velora.user-management://login-callback?code=abc",
        "co.velora.user-management://login-callback/?code=abc",
        "CO.Velora.User-Management://login-callback/#access_token=t",
    };
    for (const char* url : accepted) {
        // Completing on another thread makes `authenticate` really wait, since the starter may
        // return true before any outcome exists.
        use({.url = url, .completeOnOtherThread = true});
        EXPECT_EQ(vc::WebAuthenticator::authenticate(kPage, kExpected), url);
    }
    EXPECT_EQ(openedURL, kPage);
    // The scheme handed to the session is the part of kExpected before "://".
    EXPECT_EQ(callbackScheme, "co.velora.user-management");
}

TEST_F(WebAuthenticatorTest, RefusesACallbackToAnotherSchemeHostOrPath) {
    // The entries cover a different host, a longer path, a doubled slash, a single slash after the
    // scheme (which leaves no host), and two different schemes. Path comparison is therefore exact
    // apart from the empty path: "//" is not "/".
    const char* refused[] = {
        "co.velora.user-management://other/?code=abc",
        "co.velora.user-management://login-callback/extra?code=abc",
        "co.velora.user-management://login-callback//",
        "co.velora.user-management:/login-callback/",
        "com.attacker.app://login-callback/?code=abc",
        "https://login-callback/?code=abc",
    };
    for (const char* url : refused) {
        use({.url = url});
        const auto error = authError();
        EXPECT_EQ(error.kind(), vc::WebAuthenticatorAuthError::Kind::unexpectedCallback) << url;
        EXPECT_EQ(error.url(), std::optional<std::string>(url));
    }
}

TEST_F(WebAuthenticatorTest, EachWayOfNotGettingACallbackGivesItsErrorOnce) {
    struct Case {
        const char* name;
        Script script;
        vc::WebAuthenticatorAuthError::Kind expected;
    };
    const auto cancelledByUser = std::make_exception_ptr(
        authservices::WebAuthenticationSessionError(authservices::WebAuthenticationSessionError::canceledLogin));
    // A session's own cancel error and a completion with neither URL nor error both count as
    // `cancelled`. In the second case both completions come from a detached thread, so the extra
    // one may arrive after `authenticate` has thrown and must still be harmless.
    const Case cases[] = {
        {"user cancelled", {.error = cancelledByUser, .completeTwice = true},
         vc::WebAuthenticatorAuthError::Kind::cancelled},
        {"neither URL nor error", {.completeTwice = true, .completeOnOtherThread = true},
         vc::WebAuthenticatorAuthError::Kind::cancelled},
        {"refused start, then a late completion", {.starts = false, .url = std::string(kExpected)},
         vc::WebAuthenticatorAuthError::Kind::failedToStart},
    };
    for (const auto& c : cases) {
        use(c.script);
        EXPECT_EQ(authError().kind(), c.expected) << c.name;
    }
    // A completion arriving after the refused start has nowhere to go and changes nothing.
    ASSERT_TRUE(lateCompletion);
    // Only the last case fills `lateCompletion`; calling an empty std::function would throw, hence
    // the assertion first.
    lateCompletion();
    EXPECT_TRUE(vc::VeloraCloud::isUserCancellation(std::make_exception_ptr(vc::WebAuthenticatorAuthError::cancelled())));
    EXPECT_FALSE(
        vc::VeloraCloud::isUserCancellation(std::make_exception_ptr(vc::WebAuthenticatorAuthError::failedToStart())));
}

// Only the cancelled login is translated into a WebAuthenticatorAuthError; other session errors
// keep their own type and code.
TEST_F(WebAuthenticatorTest, AnotherSessionErrorComesThroughUnchanged) {
    use({.error = std::make_exception_ptr(
             authservices::WebAuthenticationSessionError(authservices::WebAuthenticationSessionError::presentationContextInvalid))});
    try {
        vc::WebAuthenticator::authenticate(kPage, kExpected);
        ADD_FAILURE() << "returned";
    } catch (const authservices::WebAuthenticationSessionError& error) {
        EXPECT_EQ(error.code(), authservices::WebAuthenticationSessionError::presentationContextInvalid);
    }
}

TEST_F(WebAuthenticatorTest, AnExpectedCallbackWithoutSchemeOpensNothing) {
    // The script would deliver a good callback, so a session started by mistake would show up as a
    // returned URL as well as in `starts`.
    use({.url = std::string(kExpected)});
    try {
        vc::WebAuthenticator::authenticate(kPage, "login-callback");
        ADD_FAILURE() << "returned";
    } catch (const vc::WebAuthenticatorAuthError& error) {
        EXPECT_EQ(error.kind(), vc::WebAuthenticatorAuthError::Kind::invalidCallbackURL);
        // Here the error carries the expected callback that was passed in, not the page and not a
        // received URL.
        EXPECT_EQ(error.url(), std::optional<std::string>("login-callback"));
    }
    EXPECT_EQ(starts.load(), 0);
}

TEST_F(WebAuthenticatorTest, AStartWhileOneRunsFailsAtOnceAndLeavesTheFirstToFinish) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<vc::WebAuthenticator::Completion> pending;
    // This starter keeps the first completion without calling it, which holds the first caller
    // inside `authenticate` while the second attempt is made.
    InjectedValues::webAuthenticationSessionStarter().set(
        [&](const std::string&, const std::string&, vc::WebAuthenticator::Completion done) {
            std::unique_lock lock(mutex);
            pending.push_back(done);
            changed.notify_all();
            if (pending.size() > 1) {
                // An overlapping session: let its caller return, so a start
                // that was not refused shows up as a result instead of a hang.
                lock.unlock();
                done(std::string(kExpected), nullptr);
            }
            return true;
        });

    // Written by the other thread and read only after join, so it needs no lock.
    std::optional<std::string> first;
    std::thread firstCaller([&] { first = vc::WebAuthenticator::authenticate(kPage, kExpected); });
    {
        std::unique_lock lock(mutex);
        // The second attempt may begin only once the first session is registered; otherwise either
        // call could be the one refused. The predicate also covers a notification sent before the
        // wait starts.
        changed.wait(lock, [&] { return !pending.empty(); });
    }
    EXPECT_EQ(authError().kind(), vc::WebAuthenticatorAuthError::Kind::failedToStart);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(pending.size(), 1u) << "the refused start opened no page";
    }
    // The code=first query tells this result apart from plain kExpected, which an overlapping
    // session would have delivered.
    pending.front()(std::string("co.velora.user-management://login-callback/?code=first"), nullptr);
    firstCaller.join();
    EXPECT_EQ(first, std::optional<std::string>("co.velora.user-management://login-callback/?code=first"));

    // Replaces the starter that refers to this test's locals, and shows that finishing the first
    // session lets a new one start.
    use({.url = std::string(kExpected)});
    EXPECT_EQ(vc::WebAuthenticator::authenticate(kPage, kExpected), kExpected) << "a later start runs again";
}

TEST(WebAuthenticatorAnchor, AnchorsToANewWindowWhenNoneIsKnown) {
    vc::WebAuthenticator::PresentationAnchor anchor;
    authservices::WebAuthenticationSession session("http://127.0.0.1:1/", std::string("app"), [](auto, auto) {});
    EXPECT_NE(anchor.presentationAnchor(session), nullptr);
}

}  // namespace
