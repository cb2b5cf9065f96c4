#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../identity/IdentityTestSupport.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/CountingUpserter.hpp"
#include "support/TempDir.hpp"

namespace facadetest {

using identitytest::Event;
using identitytest::EventRecorder;
using identitytest::FakeNetwork;

using vctest::CountingUpserter;

// Serves the queued outcomes in order (a session, or an error to throw);
// with none queued it serves `fallback`.
class ScriptedEnforcer : public vccore::SessionEnforcing {
public:
    using Outcome = std::function<vccore::VCSession()>;

    static Outcome session(vccore::VCSession session) {
        return [session] { return session; };
    }
    template <typename E>
    static Outcome failure(E error) {
        return [error]() -> vccore::VCSession { throw error; };
    }

    explicit ScriptedEnforcer(Outcome fallback) : fallback_(std::move(fallback)) {}

    void then(Outcome outcome) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(outcome));
    }

    vccore::VCSession enforce() override {
        Outcome outcome;
        {
            std::lock_guard lock(mutex_);
            ++calls_;
            if (queued_.empty()) {
                outcome = fallback_;
            } else {
                outcome = std::move(queued_.front());
                queued_.pop_front();
            }
        }
        return outcome();
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    Outcome fallback_;
    std::deque<Outcome> queued_;
    int calls_ = 0;
};

// Records the sessions it is asked to refresh; throws `failure` when set.
class RecordingRefresher : public vc::SessionRefreshing {
public:
    vccore::VCSession refresh(const vccore::VCSession& session) override {
        std::lock_guard lock(mutex_);
        refreshed_.push_back(session);
        if (failure_) std::rethrow_exception(failure_);
        return session;
    }
    void failWith(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    std::vector<vccore::VCSession> refreshed() const {
        std::lock_guard lock(mutex_);
        return refreshed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<vccore::VCSession> refreshed_;
    std::exception_ptr failure_;
};

// File roots in a temp folder and an offline fake network, both in place
// before the test first touches the shared facade, and an upserter that
// counts. Puts the slots back afterwards.
class FacadeFixture : public ::testing::Test {
protected:
    FacadeFixture() {
        InjectedValues::networkObservable().set(network);
        InjectedValues::deviceUpserting().set(upserter);
        network->setOnline(false);
    }
    ~FacadeFixture() override {
        vc::VeloraCloud::shared().setExplicitSignInManagingForTesting(nullptr);
        vc::VeloraCloud::shared().setRecordErrorForTesting(nullptr);
        vc::VeloraCloud::shared().setRequestSignInHandler(nullptr);
        InjectedValues::supabaseClient().set(nullptr);
        InjectedValues::trackEvent().set(nullptr);
        InjectedValues::trackError().set(nullptr);
        InjectedValues::deviceUpserting().set(nullptr);
        InjectedValues::sessionEnforcing().resetForTesting();
        InjectedValues::sessionRefreshing().resetForTesting();
        InjectedValues::networkObservable().resetForTesting();
        // The attribution warm-up of the first touch queued before this read,
        // so it is done before the temp folder goes.
        vc::AttributionIDRecorder::shared().getValue(0);
    }

    vctest::ScopedFileRoots roots;
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    std::shared_ptr<CountingUpserter> upserter = std::make_shared<CountingUpserter>();
};

// The error `call` throws, as an exception_ptr; empty when it throws none.
template <typename Call>
std::exception_ptr errorOf(Call&& call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace facadetest
