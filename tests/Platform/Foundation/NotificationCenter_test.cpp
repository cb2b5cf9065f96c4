/*
 * Exercises the notification center by registering callbacks under a name, posting, and checking
 * which callbacks ran and in what order. A registration lives as long as the Observation handle
 * that addObserver returns, so the tests keep handles in locals and use scope exit, move or
 * remove() to end them. Several cases then change the registrations, or throw, while a post is
 * still in progress.
 */
#include "Foundation/NotificationCenter.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenterTest, DeliversToObserversOfTheNameInOrder) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto first = center.addObserver("didCompleteAnonymousSignIn", [&](const Notification&) { calls.push_back("first"); });
    auto second = center.addObserver("didCompleteAnonymousSignIn", [&](const Notification&) { calls.push_back("second"); });
    auto other = center.addObserver("showHUD", [&](const Notification&) { calls.push_back("other"); });
    center.post("didCompleteAnonymousSignIn");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(NotificationCenterTest, CarriesObjectAndUserInfo) {
    NotificationCenter center;
    std::optional<Notification> received;
    auto observation = center.addObserver("showHUD", [&](const Notification& n) { received = n; });
    const int sender = 7;
    center.post("showHUD", &sender, {{"variant", "short"}, {"text", "Hi"}});
    ASSERT_TRUE(received);
    // std::any_cast needs the exact stored type, so the sender's address has to be held as const
    // int*; any other pointer type would throw.
    EXPECT_EQ(std::any_cast<const int*>(received->object), &sender);
    EXPECT_EQ(received->userInfo["variant"], "short");

    // The second post overwrites the stored copy, so the empty object and null userInfo cannot be
    // leftovers from the first.
    center.post("showHUD");
    EXPECT_FALSE(received->object.has_value());
    EXPECT_TRUE(received->userInfo.is_null());
}

TEST(NotificationCenterTest, DroppingTheObservationUnregisters) {
    NotificationCenter center;
    int calls = 0;
    {
        auto observation = center.addObserver("n", [&](const Notification&) { ++calls; });
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 1);

    auto moved = center.addObserver("n", [&](const Notification&) { ++calls; });
    // Moving hands the registration to holder, so the next post raises calls from 1 to 2 once, not
    // twice.
    NotificationCenter::Observation holder = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    center.post("n");
    holder.remove();
    EXPECT_FALSE(holder.isActive());
    center.post("n");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenterTest, ObserversMayRemoveThemselvesOthersAndPostInsideACallback) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared before the callbacks that capture them by reference, since the first callback
    // removes both registrations.
    NotificationCenter::Observation self;
    NotificationCenter::Observation later;
    self = center.addObserver("n", [&](const Notification&) {
        calls.push_back("self");
        self.remove();
        later.remove();
        center.post("inner");
    });
    later = center.addObserver("n", [&](const Notification&) { calls.push_back("later"); });
    // Kept outside the callback because a handle local to it would unregister the new observer
    // when the callback returned.
    NotificationCenter::Observation added;
    auto inner = center.addObserver("inner", [&](const Notification&) {
        calls.push_back("inner");
        added = center.addObserver("n", [&](const Notification&) { calls.push_back("added"); });
    });

    // The later observer is skipped although it was registered when the post began, and the one
    // added during the post has to wait for the next.
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "inner"}));
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "inner", "added"}));
}

TEST(NotificationCenterTest, AnObserverExceptionReachesThePosterAndLeavesTheCenterUsable) {
    NotificationCenter center;
    int calls = 0;
    auto throwing = center.addObserver("n", [&](const Notification&) {
        ++calls;
        throw std::runtime_error("observer failed");
    });
    EXPECT_THROW(center.post("n"), std::runtime_error);
    // With the throwing observer gone, the second post leaves calls at 1.
    throwing.remove();
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, AnObservationMayOutliveItsCenter) {
    NotificationCenter::Observation observation;
    {
        NotificationCenter center;
        observation = center.addObserver("n", [](const Notification&) {});
    }
    observation.remove();
    EXPECT_FALSE(observation.isActive());
}

TEST(NotificationCenterTest, DefaultCenterIsShared) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
