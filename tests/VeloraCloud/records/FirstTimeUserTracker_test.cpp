/*
 * Checks how the first launch date is stored and how long after it a user still counts as new.
 * Creating a tracker writes the date if none is stored; asking it compares the injected time with
 * the stored date and writes nothing. Most cases use a map in memory with a fixed or movable time,
 * and the last goes through the standard defaults.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/UserDefaults.hpp"
#include "VeloraCloud/records/FirstTimeUserTracker.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace std::chrono_literals;
using foundation::Date;
using vc::FirstTimeUserTracker;

class MemoryDefaults final : public vccommon::UserDefaultsProtocol {
public:
    std::optional<Date> date(const std::string& key) const override {
        auto found = dates.find(key);
        return found == dates.end() ? std::nullopt : std::optional<Date>(found->second);
    }
    void set(Date value, const std::string& key) override {
        dates[key] = value;
        // Counts calls to set() only. Tests that fill dates directly leave it at 0, so any later
        // count comes from the tracker.
        ++writes;
    }

    std::map<std::string, Date> dates;
    int writes = 0;
};

const Date launch = Date::fromSecondsSince1970(1'700'000'000);

TEST(FirstTimeUserTrackerTest, CreationRecordsTheFirstLaunchOnlyWhenNoneIsRecorded) {
    auto defaults = std::make_shared<MemoryDefaults>();
    FirstTimeUserTracker first(defaults, [] { return launch; });
    EXPECT_EQ(defaults->dates.at("VeloraCloud.FirstTimeUserTracking"), launch);
    EXPECT_TRUE(first.isFirstTimeUser());

    // One hour is 3600 s, past the 1800 s limit, so the second tracker must be using the stored
    // date. Had it recorded its own, the user would count as new.
    FirstTimeUserTracker later(defaults, [] { return launch + 1h; });
    EXPECT_EQ(defaults->dates.at("VeloraCloud.FirstTimeUserTracking"), launch);
    EXPECT_FALSE(later.isFirstTimeUser());
    EXPECT_EQ(defaults->writes, 1);
}

TEST(FirstTimeUserTrackerTest, AUserIsFirstTimeForAtMost1800SecondsAfterTheFirstLaunch) {
    struct Case {
        const char* name;
        Date now;
        bool expected;
    };
    // The limit itself still counts: 1800 s is inside and one microsecond more is outside. A time
    // before the recorded launch gives a negative age, which also counts as first time.
    const Case cases[] = {
        {"at launch", launch, true},
        {"1800 s later", launch + 1800s, true},
        {"1800.000001 s later", launch + 1800s + 1us, false},
        {"1801 s later", launch + 1801s, false},
        {"a day later", launch + 24h, false},
        {"before the recorded launch", launch - 10h, true},
    };
    for (const auto& c : cases) {
        auto defaults = std::make_shared<MemoryDefaults>();
        defaults->dates["VeloraCloud.FirstTimeUserTracking"] = launch;
        const FirstTimeUserTracker tracker(defaults, [now = c.now] { return now; });
        EXPECT_EQ(tracker.isFirstTimeUser(), c.expected) << c.name;
        EXPECT_EQ(defaults->writes, 0) << c.name;
    }
}

TEST(FirstTimeUserTrackerTest, ARemovedLaunchDateCountsAsFirstTimeUntilTheNextTrackerRecordsOne) {
    auto defaults = std::make_shared<MemoryDefaults>();
    Date now = launch;
    // Captures now by reference, so changing the variable moves time for a tracker that already
    // exists.
    FirstTimeUserTracker tracker(defaults, [&] { return now; });
    now = launch + 2h;
    EXPECT_FALSE(tracker.isFirstTimeUser());

    defaults->dates.clear();
    EXPECT_TRUE(tracker.isFirstTimeUser());
    // Asking did not store a new date; only creating the next tracker does.
    EXPECT_TRUE(defaults->dates.empty());

    FirstTimeUserTracker nextRun(defaults, [&] { return now; });
    EXPECT_EQ(defaults->dates.at("VeloraCloud.FirstTimeUserTracking"), now);
}

TEST(FirstTimeUserTrackerTest, TheStandardDefaultsKeepTheDateAcrossRuns) {
    vctest::ScopedFileRoots roots;
    {
        // Creating the tracker is enough to store the date, so it is never asked anything.
        FirstTimeUserTracker tracker(vccommon::UserDefaultsProtocol::standard(), [] { return launch; });
    }
    // Drops the stores in use, so the next access has to start afresh as in a new run.
    foundation::UserDefaults::resetStoresForTesting();
    EXPECT_EQ(foundation::UserDefaults::standard().dateValue("VeloraCloud.FirstTimeUserTracking"), launch);
    const FirstTimeUserTracker nextRun(vccommon::UserDefaultsProtocol::standard(), [] { return launch + 1801s; });
    EXPECT_FALSE(nextRun.isFirstTimeUser());
    // Leaves no store behind that later tests could pick up.
    foundation::UserDefaults::resetStoresForTesting();
}

}  // namespace
