/*
 * Drives a web sign-in session from its start URL through redirects to the one completion that
 * reports a callback URL or an error. Most tests load from `FakePages`, a table of canned answers
 * that notes each load and can hold one back, while the last two use the curl loader on real
 * sockets. The completion can arrive on another thread, so tests wait on a promise, or destroy the
 * session, before they look at what it wrote. Objects the completion refers to are declared before
 * the session, so that they outlive it.
 */
#include "AuthenticationServices/WebAuthenticationSession.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>

#include "AuthenticationServices/CurlPageLoader.hpp"
#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"
#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "support/LoopbackHttpServer.hpp"

namespace {

using authservices::PageResponse;
using authservices::WebAuthenticationNavigationError;
using authservices::WebAuthenticationSession;
using authservices::WebAuthenticationSessionError;

// Pages by exact URL; records the URLs loaded. A page may hold until released.
class FakePages : public authservices::PageLoader {
public:
    // Filled before the session starts, because `load` reads it from the navigation thread.
    std::map<std::string, PageResponse> pages;
    std::vector<std::string> loaded;
    // The URL whose load waits for `release`. Like `pages`, it is set without the lock and so must
    // be in place before the start.
    std::string holdAt;

    // Notes the URL before looking it up, so a load that fails is recorded too. An unknown URL
    // throws a plain `std::runtime_error`, which stands for a loader failure of a type the session
    // does not know.
    PageResponse load(const std::string& url, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        loaded.push_back(url);
        if (url == holdAt) {
            held_ = true;
            changed_.notify_all();
            // Ends on `release` or on a stop request, whichever comes first. Either way the load
            // goes on to return its page, so a cancelled session still gets a late answer that it
            // has to ignore.
            changed_.wait(lock, stop, [this] { return released_; });
        }
        auto it = pages.find(url);
        if (it == pages.end()) throw std::runtime_error("no page");
        return it->second;
    }
    // `held_` is never set back, so this returns at once if the load reached the hold before the
    // test got here.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // The `_any` variant is needed for the wait that takes a stop token. It serves both the held
    // and the released condition, hence the predicates and `notify_all`.
    std::condition_variable_any changed_;
    bool held_ = false;
    bool released_ = false;
};

// What a completion was called with: a null `error` means the session reached its callback, and
// `url` is empty when it failed.
struct Outcome {
    std::optional<std::string> url;
    std::exception_ptr error;
};

// Runs one session to completion and returns what its completion received.
Outcome run(const std::string& start, std::shared_ptr<FakePages> pages, std::optional<std::string> scheme = "co.velora.user-management") {
    // Also guards against a second completion, since `set_value` throws when it is called twice.
    std::promise<Outcome> done;
    WebAuthenticationSession session(
        start, scheme, [&](std::optional<std::string> url, std::exception_ptr error) { done.set_value({url, error}); },
        pages);
    EXPECT_TRUE(session.start());
    // Blocks until the completion has run; only then does the session go out of scope.
    return done.get_future().get();
}

PageResponse redirectTo(std::string location) { return PageResponse{302, std::move(location)}; }

// Takes the redirects through each form of location. The first is absolute, "/consent?x=1" is
// resolved against the provider's host, and "callback" against the folder of /consent, which gives
// /callback. The last answer uses status 303 and a scheme in mixed case: it must match the
// lower-case callback scheme, yet come back with its spelling untouched. Four loads are expected
// because the callback URL itself is not loaded.
TEST(WebAuthenticationSessionTest, FollowsRedirectsToTheFirstCallbackURL) {
    auto pages = std::make_shared<FakePages>();
    pages->pages = {
        {"https://auth.example/authorize?p=1", redirectTo("https://provider.example/login")},
        {"https://provider.example/login", redirectTo("/consent?x=1")},
        {"https://provider.example/consent?x=1", redirectTo("callback")},
        {"https://provider.example/callback", PageResponse{303, "CO.Velora.User-Management://login-callback/?code=42"}},
    };
    auto outcome = run("https://auth.example/authorize?p=1", pages);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.url, "CO.Velora.User-Management://login-callback/?code=42");
    EXPECT_EQ(pages->loaded.size(), 4u);
}

// Each case starts at the same URL and must end in a navigation error. `status` carries the page's
// own status where a page gave no usable redirect, and 0 in the other cases.
TEST(WebAuthenticationSessionTest, EndsWithANavigationErrorWhereNoCallbackIsReached) {
    struct Case {
        const char* name;
        std::map<std::string, PageResponse> pages;
        WebAuthenticationNavigationError::Kind kind;
        int status;
    };
    // The page redirects to itself, so only the session's limit on redirects can end this
    // navigation.
    std::map<std::string, PageResponse> loop = {{"http://a/1", redirectTo("http://a/1")}};
    const std::vector<Case> cases = {
        {"page answers", {{"http://a/1", PageResponse{400, std::nullopt}}}, WebAuthenticationNavigationError::Kind::pageWithoutRedirect, 400},
        {"redirect without location", {{"http://a/1", PageResponse{302, std::nullopt}}}, WebAuthenticationNavigationError::Kind::pageWithoutRedirect, 302},
        {"other app scheme", {{"http://a/1", redirectTo("otherapp://x")}}, WebAuthenticationNavigationError::Kind::unsupportedScheme, 0},
        {"redirect loop", loop, WebAuthenticationNavigationError::Kind::tooManyRedirects, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pages = std::make_shared<FakePages>();
        pages->pages = c.pages;
        auto outcome = run("http://a/1", pages);
        ASSERT_TRUE(outcome.error);
        try {
            // Rethrown to get at the typed error; an exception of another type is not caught here
            // and fails the test.
            std::rethrow_exception(outcome.error);
        } catch (const WebAuthenticationNavigationError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.status(), c.status);
        }
    }
}

// The page table is empty, so the first load throws, and that exception must reach the completion
// with its type kept.
TEST(WebAuthenticationSessionTest, ALoaderFailureIsPassedOnUnchanged) {
    auto pages = std::make_shared<FakePages>();
    auto outcome = run("http://a/missing", pages);
    EXPECT_THROW(std::rethrow_exception(outcome.error), std::runtime_error);
}

// A refused start is reported by the return value alone: the completion is not called and no page
// is loaded, which the two checks at the end confirm for all the sessions above them.
TEST(WebAuthenticationSessionTest, StartRefusesWhatItCannotRun) {
    struct NoAnchor : authservices::WebAuthenticationPresentationContextProviding {
        std::shared_ptr<authservices::PresentationAnchor> presentationAnchor(const WebAuthenticationSession&) override {
            return nullptr;
        }
    };
    auto pages = std::make_shared<FakePages>();
    int completions = 0;
    auto count = [&](std::optional<std::string>, std::exception_ptr) { ++completions; };

    // In turn: the callback scheme used as a start page, a web URL without a host, text without a
    // scheme, and a scheme that is not for web pages.
    for (const char* url : {"co.velora.user-management://x", "http://", "not a url", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        WebAuthenticationSession session(url, "co.velora.user-management", count, pages);
        EXPECT_FALSE(session.canStart());
        EXPECT_FALSE(session.start());
    }
    // A URI scheme must begin with a letter and cannot contain a space.
    WebAuthenticationSession badScheme("http://a/1", "1bad scheme", count, pages);
    EXPECT_FALSE(badScheme.start());

    WebAuthenticationSession noAnchor("http://a/1", "app", count, pages);
    noAnchor.setPresentationContextProvider(std::make_shared<NoAnchor>());
    EXPECT_FALSE(noAnchor.start());

    // Cancelling a session that has not started uses it up, without a completion.
    WebAuthenticationSession cancelledFirst("http://a/1", "app", count, pages);
    cancelledFirst.cancel();
    EXPECT_FALSE(cancelledFirst.start());

    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(pages->loaded.empty());
}

// The second start must be refused whether the first navigation is still running or already done.
// Were it accepted, a second completion would set the promise again and throw.
TEST(WebAuthenticationSessionTest, StartsOnlyOnce) {
    auto pages = std::make_shared<FakePages>();
    pages->pages = {{"http://a/1", redirectTo("app://done")}};
    std::promise<void> done;
    WebAuthenticationSession session("http://a/1", "app", [&](auto, auto) { done.set_value(); }, pages);
    EXPECT_TRUE(session.start());
    EXPECT_FALSE(session.start());
    done.get_future().get();
}

TEST(WebAuthenticationSessionTest, CancelCompletesOnceWithCodeOneEvenIfThePageAnswersLater) {
    auto pages = std::make_shared<FakePages>();
    pages->pages = {{"http://a/1", redirectTo("app://done?code=1")}};
    pages->holdAt = "http://a/1";
    // The completion may run on the thread that cancels or on the navigation thread, so the list
    // needs a lock.
    std::mutex mutex;
    std::vector<Outcome> outcomes;
    auto session = std::make_unique<WebAuthenticationSession>(
        "http://a/1", "app",
        [&](std::optional<std::string> url, std::exception_ptr error) {
            std::lock_guard lock(mutex);
            outcomes.push_back({url, error});
        },
        pages);
    ASSERT_TRUE(session->start());
    // Makes sure the load is under way, so the cancel lands in the middle of a navigation and not
    // before it.
    pages->waitUntilHeld();
    session->cancel();
    // The repeated cancel must not add a second outcome.
    session->cancel();
    // The held page answers with a valid callback URL, which would count as success if the cancel
    // had not already settled the session.
    pages->release();
    // Destroying waits for the navigation thread; after that nothing can complete.
    session.reset();
    std::lock_guard lock(mutex);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].url);
    try {
        std::rethrow_exception(outcomes[0].error);
    } catch (const WebAuthenticationSessionError& error) {
        EXPECT_EQ(error.code(), WebAuthenticationSessionError::canceledLogin);
    }
}

// Destroying a session normally waits for its navigation thread, but here the destructor is called
// from inside the completion, where waiting for the running thread would never end.
TEST(WebAuthenticationSessionTest, TheCompletionMayDestroyItsSession) {
    auto pages = std::make_shared<FakePages>();
    pages->pages = {{"http://a/1", redirectTo("app://done")}};
    std::promise<std::optional<std::string>> done;
    std::unique_ptr<WebAuthenticationSession> session;
    session = std::make_unique<WebAuthenticationSession>(
        "http://a/1", "app",
        [&](std::optional<std::string> url, std::exception_ptr) {
            // `done` is reached through the closure after this line, so the completion has to stay
            // alive until it returns, even though the session that held it is gone.
            session.reset();
            done.set_value(url);
        },
        pages);
    ASSERT_TRUE(session->start());
    EXPECT_EQ(done.get_future().get(), "app://done");
}

// The first half passes no loader, so the session uses its default one against the local server
// and resolves the relative location itself. The second half calls the curl loader directly: it
// must return the first 302 with the location just as the server sent it, leaving the following to
// the session.
TEST(CurlPageLoaderTest, ReportsRedirectsWithoutFollowingThem) {
    vctest::LoopbackHttpServer server;
    server.server().Get("/authorize", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/callback?state=1");
    });
    server.server().Get("/callback", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "co.velora.user-management://login-callback/?code=abc");
    });
    server.start();

    std::promise<Outcome> done;
    WebAuthenticationSession session(server.url("/authorize"), "co.velora.user-management",
                                     [&](std::optional<std::string> url, std::exception_ptr error) { done.set_value({url, error}); });
    ASSERT_TRUE(session.start());
    auto outcome = done.get_future().get();
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.url, "co.velora.user-management://login-callback/?code=abc");

    authservices::CurlPageLoader loader;
    // The empty braces give a stop token that can never be triggered.
    auto first = loader.load(server.url("/authorize"), {});
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.location, "/callback?state=1");
}

// The query of a sign-in URL can carry a code, and error descriptions tend to end up in logs, so
// the text must not repeat it.
TEST(CurlPageLoaderTest, AnUnreachablePageIsALoadFailureWithoutItsQuery) {
    authservices::CurlPageLoader loader(std::chrono::seconds(2));
    try {
        loader.load("http://127.0.0.1:1/authorize?code=secret-code", {});
        FAIL();
    } catch (const WebAuthenticationNavigationError& error) {
        EXPECT_EQ(error.kind(), WebAuthenticationNavigationError::Kind::loadFailed);
        EXPECT_EQ(error.description().find("secret-code"), std::string::npos);
    }
}

}  // namespace
