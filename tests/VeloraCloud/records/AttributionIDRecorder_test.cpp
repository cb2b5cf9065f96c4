/*
 * Tests how a recorder keeps one value in a store: it creates an identifier when a read finds
 * none, serves callers one at a time, and checks each write by reading it back. For failures and
 * timing a scripted store stands in for storage; it can refuse or lose operations and counts its
 * reads and writes. What the recorder could not confirm shows up as log lines, so the fixture
 * captures the log and picks out the recorder's own. A line about a missing value depends on
 * whether this process had stored one, so the order of writes and reads within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Runtime/ManualClock.hpp"
#include "ScriptedStore.hpp"
#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloud/records/EncryptedValueStore.hpp"
#include "VeloraCloud/records/SerializedRecorder.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace std::chrono_literals;
using foundation::UUID;
using vc::AttributionIDRecorder;
using Kind = vccommon::LogLevel::Kind;
using Store = vctest::ScriptedStore<UUID>;

// The lines carry the tag of the recorder underneath, not of AttributionIDRecorder.
constexpr char tag[] = "VeloraCloud/SerializedRecorder";

class AttributionIDRecorderTest : public ::testing::Test {
protected:
    // A module logger of the test's own, so error lines reach no host callback.
    void SetUp() override {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", nullptr));
    }
    void TearDown() override { InjectedValues::logger().resetForTesting(); }

    // Returns all matching lines captured so far in the test, so a test that logs repeatedly
    // compares against an earlier count.
    std::vector<vccommon::LogRecord> recorderLines() const {
        std::vector<vccommon::LogRecord> lines;
        for (const auto& record : logs.records()) {
            if (record.tag == tag) {
                lines.push_back(record);
            }
        }
        return lines;
    }

    // The test keeps its own handle on the store, to script it after the recorder is built.
    AttributionIDRecorder recorderOn(std::shared_ptr<vc::ValueStoring<UUID>> store,
                                     vc::SerializedRecorder<UUID>::Retry retry = {}) {
        return AttributionIDRecorder({std::move(store), std::move(retry)});
    }

    vctest::LogCapture logs;
};

TEST_F(AttributionIDRecorderTest, TheFirstReadCreatesTheIdentifierAndLaterRunsKeepIt) {
    vctest::ScopedFileRoots roots;
    // Each call opens a new store over the same suite, so the second recorder can learn the
    // identifier only from what was saved, not from the first recorder's memory.
    const auto openStore = [] {
        return std::make_shared<vc::EncryptedValueStore<UUID>>(std::make_shared<vellocalstorage::VelLocalStorage>(
            vccore::Constants::velLocalStorageKey(), vccore::Constants::velLocalStorageIV(),
            vellocalstorage::VelLocalStorage::UserDefaultConfiguration{AttributionIDRecorder::suiteName}));
    };
    std::optional<UUID> created;
    {
        AttributionIDRecorder recorder({openStore()});
        EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
        // Asked twice, since a first call that created an identifier would show in the second.
        EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
        created = recorder.getValue(0);
        ASSERT_TRUE(created);
        EXPECT_FALSE(created->isNil());
        EXPECT_EQ(recorder.getValue(0), created);
        EXPECT_EQ(recorder.debug_getExisting(), created);
    }
    foundation::UserDefaults::resetStoresForTesting();
    {
        AttributionIDRecorder nextRun({openStore()});
        EXPECT_EQ(nextRun.debug_getExisting(), created);
        EXPECT_EQ(nextRun.getValue(0), created);
    }
    foundation::UserDefaults::resetStoresForTesting();
    EXPECT_TRUE(recorderLines().empty());
}

TEST_F(AttributionIDRecorderTest, DebugGetExistingNeverCreates) {
    auto store = std::make_shared<Store>();
    auto recorder = recorderOn(store);
    store->failReads = true;
    EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
    store->failReads = false;
    EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
    EXPECT_EQ(store->writes(), 0);
    // Two calls, two reads: a failing read is not retried here, and gives the same empty result as
    // a missing value.
    EXPECT_EQ(store->reads().size(), 2u);
}

// Proves the reads are served one at a time: no two store reads overlap, and
// only the first finds nothing, so exactly one identifier is created.
TEST_F(AttributionIDRecorderTest, ConcurrentFirstReadsShareOneIdentifier) {
    auto store = std::make_shared<Store>();
    auto recorder = recorderOn(store);
    // Holding before the threads start keeps the first read open, which gives the other callers
    // time to pile up behind it.
    store->hold();
    constexpr int callers = 8;
    std::latch start(callers);
    std::vector<std::future<std::optional<UUID>>> results;
    for (int i = 0; i < callers; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return recorder.getValue(0);
        }));
    }
    store->waitForBlockedRead();
    store->release();

    std::set<std::optional<UUID>> seen;
    for (auto& result : results) {
        seen.insert(result.get());
    }
    // One element means all eight callers got the same answer; the next check rules out that the
    // answer was nothing.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(*seen.begin());
    EXPECT_EQ(store->peek(AttributionIDRecorder::storeKey), *seen.begin());
    EXPECT_EQ(store->writes(), 1);

    auto reads = store->reads();
    // Each caller reads once; the creating one also reads its write back.
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(callers + 1));
    // In order of start, each read must begin no earlier than the previous one ended; comparing
    // neighbours is then enough for all pairs.
    std::ranges::sort(reads, {}, &Store::Read::start);
    for (std::size_t i = 1; i < reads.size(); ++i) {
        EXPECT_GE(reads[i].start, reads[i - 1].end) << "read " << i << " overlaps the one before";
    }
}

TEST_F(AttributionIDRecorderTest, RemovingTheIdentifierLeadsToANewOne) {
    auto store = std::make_shared<Store>();
    auto recorder = recorderOn(store);
    const auto first = recorder.getValue(0);
    // Setting no value removes the entry, so the next read finds nothing and creates another
    // identifier.
    recorder.setValue(std::nullopt);
    EXPECT_EQ(store->peek(AttributionIDRecorder::storeKey), std::nullopt);
    const auto second = recorder.getValue(0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(store->peek(AttributionIDRecorder::storeKey), second);
}

TEST_F(AttributionIDRecorderTest, AFailingStoreIsRetriedAtTheIntervalThenAFreshIdentifierIsReturned) {
    auto clock = std::make_shared<runtime::ManualClock>();
    auto store = std::make_shared<Store>(clock);
    auto recorder = recorderOn(store, {200ms, clock});
    store->failReads = true;
    store->failWrites = true;

    // getValue() blocks between attempts, so it runs on another thread while this one moves the
    // clock. Two retries mean three reads, at 0, 200 and 400 ms.
    auto result = std::async(std::launch::async, [&] { return recorder.getValue(2); });
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        store->waitForReads(attempt);
        // The recorder must have begun its wait before the clock moves; an earlier advance would
        // not count towards that wait.
        clock->waitForWaiters(1);
        clock->advance(200ms);
    }
    const auto returned = result.get();

    const auto reads = store->reads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[1].start - reads[0].start, 200ms);
    EXPECT_EQ(reads[2].start - reads[1].start, 200ms);
    ASSERT_TRUE(returned);
    // Only reads are retried; the write is tried once. The single log line is for that write, as
    // failed reads are not logged before this process has stored a value.
    EXPECT_EQ(store->writes(), 1);
    const auto lines = recorderLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].methodName, "setValue(_:)");
    EXPECT_EQ(lines[0].level, Kind::error);
    EXPECT_EQ(lines[0].message, "Error: " + Store::failure().description());

    // The queue is free again, and the unsaved identifier is not found.
    store->failReads = false;
    store->failWrites = false;
    const auto next = recorder.getValue(0);
    ASSERT_TRUE(next);
    EXPECT_NE(*next, *returned);
}

TEST_F(AttributionIDRecorderTest, ThePlainReadGivesNoneFromAFailingStoreAndAStopOnlyShortensTheWaits) {
    auto clock = std::make_shared<runtime::ManualClock>();
    auto store = std::make_shared<Store>(clock);
    vc::SerializedRecorder<UUID> plain("plain", {}, store, {200ms, clock});
    store->failReads = true;

    std::stop_source stop;
    // Stop is requested before the first read and the clock never moves, so three reads for two
    // retries show that a stop skips the waiting but not the attempts.
    stop.request_stop();
    EXPECT_EQ(plain.getValue(2, stop.get_token()), std::nullopt);
    EXPECT_EQ(store->reads().size(), 3u);
    EXPECT_EQ(store->writes(), 0);

    store->failReads = false;
    // An empty read is retried like a failed one: one retry means two more reads, from 3 to 5.
    EXPECT_EQ(plain.getValue(1, stop.get_token()), std::nullopt);
    EXPECT_EQ(store->reads().size(), 5u);
}

struct WriteCheckCase {
    const char* name;
    // A plain function pointer, so a case's script cannot capture anything; it changes the store
    // through its argument.
    void (*script)(Store&);
    std::optional<UUID> value;
    bool somethingStored;
    Kind level;
    std::optional<std::string> message;
};

TEST_F(AttributionIDRecorderTest, WritesAreReadBackAndWhatCannotBeConfirmedIsLogged) {
    const auto id = UUID::random();
    const std::vector<WriteCheckCase> cases = {
        {"write not read back", [](Store& s) { s.loseWrites = true; }, id, false, Kind::info,
         "COULDN'T IMMEDIATELY READ VALUE"},
        {"removal not confirmed", [](Store& s) { s.ignoreRemovals = true; }, std::nullopt, true, Kind::info,
         "VALUE NOT IMMEDIATELY CLEARED"},
        {"write fails", [](Store& s) { s.failWrites = true; }, id, false, Kind::error,
         "Error: " + Store::failure().description()},
        {"removal fails", [](Store& s) { s.failWrites = true; }, std::nullopt, true, Kind::error,
         "Error: " + Store::failure().description()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto linesBefore = recorderLines().size();
        auto store = std::make_shared<Store>();
        if (c.somethingStored) {
            // Placed directly in the store, so the recorder has not stored it and does not expect
            // it.
            store->preset(AttributionIDRecorder::storeKey, UUID::random());
        }
        auto recorder = recorderOn(store);
        c.script(*store);
        recorder.setValue(c.value);

        auto lines = recorderLines();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back().methodName, "setValue(_:)");
        EXPECT_EQ(lines.back().level, c.level);
        EXPECT_EQ(lines.back().message, c.message);

        // Nothing was confirmed, so this process still expects nothing: a read
        // that finds nothing is not logged.
        store->failWrites = false;
        store->ignoreRemovals = false;
        // Emptied behind the recorder's back, with the scripted failures switched off, so the read
        // below finds nothing.
        store->removeObject(AttributionIDRecorder::storeKey);
        EXPECT_EQ(recorder.debug_getExisting(), std::nullopt);
        EXPECT_EQ(recorderLines().size(), linesBefore + 1);
    }
}

TEST_F(AttributionIDRecorderTest, AReadFindingNothingIsLoggedOnlyAfterThisProcessStoredAValue) {
    auto store = std::make_shared<Store>();
    // Four different names show which one is logged; only the third may appear here.
    vc::SerializedRecorder<UUID> recorder("key", {"setError", "setSyncGetError", "expectedGet", "getSuccess"}, store, {1ms});
    EXPECT_EQ(recorder.getValue(0), std::nullopt);
    EXPECT_TRUE(recorderLines().empty());

    recorder.setValue(UUID::random());
    // Taken away without the recorder knowing, so it still expects the value.
    store->removeObject("key");
    EXPECT_EQ(recorder.getValue(0), std::nullopt);
    store->failReads = true;
    // One retry means two failed reads, but the access is logged once, at error level; the empty
    // read before it logged at info.
    EXPECT_EQ(recorder.getValue(1), std::nullopt);

    auto lines = recorderLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.methodName, "logFailedAccess(error:)");
        EXPECT_EQ(line.message, "expectedGet");
    }
    EXPECT_EQ(lines[0].level, Kind::info);
    EXPECT_EQ(lines[1].level, Kind::error);

    // A confirmed removal means nothing is expected any more.
    store->failReads = false;
    recorder.setValue(UUID::random());
    recorder.setValue(std::nullopt);
    EXPECT_EQ(recorder.getValue(0), std::nullopt);
    EXPECT_EQ(recorderLines().size(), 2u);
}

TEST(AttributionIDRecorderSharedTest, OneRecorderPerProcess) {
    // The addresses are compared, so two separate but equal recorders would not pass.
    EXPECT_EQ(&AttributionIDRecorder::shared(), &AttributionIDRecorder::shared());
    EXPECT_EQ(AttributionIDRecorder::shared().key(), "attributionID");
    EXPECT_EQ(AttributionIDRecorder::shared().eventNames().expectedSuccessfulGet,
              "attributionIDRecorderExpectedSuccessfulGet");
}

}  // namespace
