// What the shared facade starts: the network observer when it is built, the
// device-session monitor when it is set up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "FacadeTestSupport.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"

namespace {

using vc::VeloraCloud;

class CountingNetwork : public vccore::NetworkObserving {
public:
    combine::CurrentValueSubject<bool>& isConnectedSubject() override { return online_; }
    void start() override { ++starts; }
    std::atomic<int> starts{0};

private:
    combine::CurrentValueSubject<bool> online_{false};
};

// Counts the requests for the user database and refuses them, so whoever
// asks stops there.
class RefusingUserDatabase : public vc::UserDatabaseAccessing {
public:
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override {
        {
            std::lock_guard lock(mutex_);
            ++asked_;
        }
        changed_.notify_all();
        throw std::runtime_error("no user database here");
    }
    void clear(bool) override {}
    int asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool waitForAsked(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return asked_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
};

// Each test runs in a process of its own, in which it is the first to touch
// the shared facade.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        InjectedValues::networkObservable().set(network);
        InjectedValues::userDatabaseAccessing().set(database);
        InjectedValues::deviceUpserting().set(std::make_shared<vctest::CountingUpserter>());
    }
    ~StartupTest() override {
        // The first touch's attribution warm-up ends inside the temp roots.
        vc::AttributionIDRecorder::shared().getValue(0);
        InjectedValues::trackEvent().set(nullptr);
        InjectedValues::trackError().set(nullptr);
        InjectedValues::supabaseClient().set(nullptr);
        InjectedValues::deviceUpserting().set(nullptr);
    }

    vctest::ScopedFileRoots roots;
    std::shared_ptr<CountingNetwork> network = std::make_shared<CountingNetwork>();
    std::shared_ptr<RefusingUserDatabase> database = std::make_shared<RefusingUserDatabase>();
};

TEST_F(StartupTest, BuildingTheFacadeStartsTheNetworkObserverOnce) {
    EXPECT_EQ(network->starts.load(), 0);
    VeloraCloud::shared();
    EXPECT_EQ(network->starts.load(), 1);
    VeloraCloud::shared();
    EXPECT_EQ(network->starts.load(), 1);
}

// Nothing but the monitor asks for the user database here: the monitor's
// first step is its read of the device-session rows.
TEST_F(StartupTest, SetupStartsTheDeviceSessionMonitor) {
    VeloraCloud::shared();
    EXPECT_EQ(database->asked(), 0);
    VeloraCloud::shared().setup("http://127.0.0.1:9/startup", "ignored-key", "https://sync.invalid",
                                [](const std::string&, const vccommon::EventParameters&) {},
                                [](const std::exception_ptr&) {}, false, [] { return std::optional<std::string>(); },
                                false, nullptr);
    EXPECT_TRUE(database->waitForAsked(1));
}

}  // namespace
