/*
 * Provides fakes and a fixture for tests that depend on injected values. SlotsFixture owns a
 * settable network and an event recorder and installs both before the test body runs. The Supabase
 * client and claims monitor slots start out empty, so a test that needs a FlagCountingMonitor puts
 * one in itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Combine/CurrentValueSubject.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/ClaimsMonitorSlot.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"
#include "support/EventRecorder.hpp"
#include "support/TempDir.hpp"

namespace identitytest {

// A network observer whose online flag the test sets.
class FakeNetwork : public vccore::NetworkObserving {
public:
    combine::CurrentValueSubject<bool>& isConnectedSubject() override { return online_; }
    void start() override {}
    void setOnline(bool online) { online_.send(online); }

private:
    combine::CurrentValueSubject<bool> online_{true};
};

using vctest::EventRecorder;
using Event = EventRecorder::Event;

// Counts reconnect flags and lets a test wait for the n-th one.
class FlagCountingMonitor : public vccoreapi::ClaimsMonitoring {
public:
    void start() override {}
    std::optional<std::string> userId() const override { return std::nullopt; }
    std::optional<std::string> organizationId() const override { return std::nullopt; }
    combine::AnyPublisher<combine::Void> organizationIdPublisher() const override {
        return subject_.eraseToAnyPublisher();
    }
    std::optional<std::string> sessionId() const override { return std::nullopt; }
    void flagPotentialReconnect() override {
        std::lock_guard lock(mutex_);
        // Changed under the lock, so a waiter cannot miss the notification between testing the
        // count and going to sleep.
        ++flags_;
        changed_.notify_all();
    }
    int flags() const {
        std::lock_guard lock(mutex_);
        return flags_;
    }
    // Returns false if the total is not reached within ten seconds. The count runs from
    // construction and is never reset, so earlier flags count too: after two flags,
    // waitForFlags(2) returns true at once.
    bool waitForFlags(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return flags_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int flags_ = 0;
    combine::PassthroughSubject<combine::Void> subject_;
};

// Points the file roots at a temp folder and gives the slots this framework
// reads fresh test values; puts them back afterwards.
class SlotsFixture : public ::testing::Test {
protected:
    SlotsFixture() {
        InjectedValues::supabaseClient().set(nullptr);
        InjectedValues::networkObservable().set(network);
        InjectedValues::trackError().set(recorder.sink());
        InjectedValues::claimsMonitor().set(nullptr);
    }
    // This body runs before the members are destroyed, so the trackError slot is cleared while the
    // recorder behind its sink still exists.
    ~SlotsFixture() override {
        InjectedValues::supabaseClient().set(nullptr);
        InjectedValues::claimsMonitor().set(nullptr);
        InjectedValues::trackError().set(nullptr);
        InjectedValues::networkObservable().resetForTesting();
    }

    vctest::ScopedFileRoots roots;
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    EventRecorder recorder;
};

}  // namespace identitytest
