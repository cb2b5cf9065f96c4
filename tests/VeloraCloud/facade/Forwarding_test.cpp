/*
 * Checks that the facade passes events, tracked errors and recorded errors on to whatever receiver
 * is installed at that moment, and that the module logger feeds the same error callback. The
 * receivers sit in process-wide slots or in the shared facade, so tests install them after
 * touching the facade and TearDown removes them again. A last test has many threads ask for the
 * facade at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Error.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "support/TempDir.hpp"

namespace {

using vc::VeloraCloud;
using Level = vccommon::VelLogger::Level;

struct Event {
    std::string name;
    vccommon::EventParameters parameters;
};

// Keeps what building the shared facade stores inside a temp folder.
class ForwardingTest : public ::testing::Test {
protected:
    // The sinks and callbacks refer to vectors local to a test body. Resetting them here keeps a
    // later test from calling into vectors that are gone.
    void TearDown() override {
        InjectedValues::trackEvent().resetForTesting();
        InjectedValues::trackError().resetForTesting();
        VeloraCloud::shared().setRecordErrorForTesting(nullptr);
        // Has to happen here, since the temp roots are destroyed only after TearDown and the
        // warm-up may still be using them.
        vc::AttributionIDRecorder::shared().getValue(0);
    }

    vctest::ScopedFileRoots roots;
};

TEST_F(ForwardingTest, EventsReachWhateverSinkTheSlotHoldsNow) {
    VeloraCloud& facade = VeloraCloud::shared();
    // Sent before this test installs its sinks. The sizes checked below show that such calls are
    // dropped and not kept for later delivery.
    facade.trackEvent("before", std::nullopt);
    facade.trackError("before", std::nullopt);

    std::vector<Event> events;
    std::vector<Event> errors;
    InjectedValues::trackEvent().set([&](const std::string& name, const vccommon::EventParameters& p) {
        events.push_back({name, p});
    });
    InjectedValues::trackError().set([&](const std::string& name, const vccommon::EventParameters& p) {
        errors.push_back({name, p});
    });
    facade.trackEvent("opened", nlohmann::json{{"screen", "home"}});
    // Called without parameters, which must reach the sink as nullopt and not as an empty object.
    facade.trackError(velmodels::String::supabaseNoClient);
    facade.trackError(velmodels::String::installationUpsert,
                      nlohmann::json{{velmodels::String::error, "timed out"}});

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "opened");
    EXPECT_EQ(events[0].parameters, (nlohmann::json{{"screen", "home"}}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].name, velmodels::String::supabaseNoClient);
    EXPECT_EQ(errors[0].parameters, std::nullopt);
    EXPECT_EQ(errors[1].parameters->at("error"), "timed out");
}

TEST_F(ForwardingTest, RecordErrorReachesTheHostOnlyOnceItsCallbackIsSet) {
    VeloraCloud& facade = VeloraCloud::shared();
    // No callback is set yet, so this error must vanish; the final list holds "kept" alone.
    facade.recordError(std::make_exception_ptr(std::runtime_error("dropped")));

    std::vector<std::string> recorded;
    facade.setRecordErrorForTesting([&](const std::exception_ptr& e) { recorded.push_back(foundation::describe(e)); });
    facade.recordError(std::make_exception_ptr(std::runtime_error("kept")));
    EXPECT_EQ(recorded, std::vector<std::string>{"kept"});
}

TEST_F(ForwardingTest, ModuleLoggerHandsErrorLevelLinesToTheHost) {
    std::vector<std::string> recorded;
    VeloraCloud::shared().setRecordErrorForTesting(
        [&](const std::exception_ptr& e) { recorded.push_back(foundation::describe(e)); });

    auto logger = InjectedValues::logger().get();
    ASSERT_NE(logger, nullptr);
    // Two reads of the slot must give the same logger object.
    EXPECT_EQ(logger, InjectedValues::logger().get());
    EXPECT_EQ(logger->context(), "VeloraCloud");
    // The info line must not reach the host. Only the error-level line below does, and it arrives
    // as the attached NSError, not as the message "failed".
    logger->logWithClassPrefix("VeloraCloud/DeviceUpserter", "performUpsert()", "upserting", Level::info());
    logger->logWithClassPrefix("VeloraCloud/DeviceUpserter", "performUpsert()", "failed",
                               Level::error(foundation::NSError("Upsert", 5)));
    EXPECT_EQ(recorded, std::vector<std::string>{"Error Domain=Upsert Code=5"});
}

using SharedFacadeTest = ForwardingTest;

TEST_F(SharedFacadeTest, ConcurrentFirstTouchesSeeOneInstance) {
    // Sized in advance and never resized, so each thread can write its own element without a lock.
    std::vector<VeloraCloud*> seen(16);
    {
        // The jthreads join when this vector is destroyed, so the end of the block guarantees that
        // all results are written before they are compared.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = &VeloraCloud::shared(); });
        }
    }
    for (VeloraCloud* instance : seen) {
        EXPECT_EQ(instance, seen[0]);
    }
}

}  // namespace
