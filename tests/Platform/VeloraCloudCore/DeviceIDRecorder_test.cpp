/*
 * Checks when a device identifier is created, kept, replaced and forgotten. Reads take a retry
 * count and an optional flag that allows creation; the identifier lives as a UUID string in the
 * app group's UserDefaults suite. The tests reach behind the recorder into that suite to plant or
 * inspect values, and reset the stores to make a new recorder read again what was saved.
 */
#include "VeloraCloudCore/DeviceIDRecorder.hpp"

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/VeloraCloudCoreDebug.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::UserDefaults;
using vccore::DeviceIDRecorder;

// The roots member is built before SetUp and destroyed after TearDown, so both resets happen while
// the temporary roots are in place.
class DeviceIDRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::resetStoresForTesting(); }
    void TearDown() override { UserDefaults::resetStoresForTesting(); }

    vctest::ScopedFileRoots roots_;
};

TEST_F(DeviceIDRecorderTest, CreatesOnlyWhenAskedAndThenKeepsOneIdentifier) {
    DeviceIDRecorder recorder;
    EXPECT_EQ(recorder.getValue(3), std::nullopt);
    // The read above must have no side effect: without the flag, nothing is stored.
    EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);

    const auto created = recorder.getValue(3, true);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(recorder.getValue(3), created);
    EXPECT_EQ(recorder.getValue(3, true), created);
    EXPECT_EQ(recorder.debug_getExisting(), created);
    EXPECT_EQ(UserDefaults(vccore::Constants::appGroup()).stringValue(DeviceIDRecorder::storeKey),
              created->uuidString());

    // Resetting drops the stores held in memory but not the saved data, so the new recorder has to
    // find the identifier on its own.
    UserDefaults::resetStoresForTesting();
    EXPECT_EQ(DeviceIDRecorder().getValue(0), created);
}

TEST_F(DeviceIDRecorderTest, AnUnreadableStoredIdentifierIsReplacedOnlyByACreatingRead) {
    DeviceIDRecorder recorder;
    UserDefaults(vccore::Constants::appGroup()).set("not-a-uuid", DeviceIDRecorder::storeKey);
    // Text that is no UUID counts as no identifier. A plain read leaves it at that, and only the
    // creating read below writes a new one.
    EXPECT_EQ(recorder.getValue(3), std::nullopt);
    EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
    const auto created = recorder.getValue(3, true);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(recorder.debug_getExisting(), created);
}

TEST_F(DeviceIDRecorderTest, AnUnusableSuiteIsRetriedThenYieldsNone) {
    int opens = 0;
    int pauses = 0;
    // The opener always fails, and the second callback counts pauses in place of waiting.
    DeviceIDRecorder recorder({[&]() -> std::optional<UserDefaults> {
                                   ++opens;
                                   return std::nullopt;
                               },
                               [&](int) { ++pauses; }});
    EXPECT_EQ(recorder.getValue(3, true), std::nullopt);
    // Three retries follow the first attempt, which makes four opens with a pause between one and
    // the next, so three pauses.
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
}

TEST_F(DeviceIDRecorderTest, TheDebugClearForgetsTheIdentifier) {
    const auto first = DeviceIDRecorder::shared().getValue(0, true);
    ASSERT_TRUE(first.has_value());
    vccore::VeloraCloudCoreDebug::clearCloudData();
    EXPECT_EQ(DeviceIDRecorder::shared().debug_getExisting(), std::nullopt);
    // After the clear, a creating read has to make a new UUID; getting the first one back would
    // mean that a copy had survived.
    const auto second = DeviceIDRecorder::shared().getValue(0, true);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
}

}  // namespace
