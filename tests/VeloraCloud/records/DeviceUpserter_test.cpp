// The device upserter: how requests fold into runs, what each caller gets,
// retries, the last-success snapshot and where upserts are sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../Platform/Supabase/ClientTestSupport.hpp"
#include "Foundation/Error.hpp"
#include "Runtime/Executor.hpp"
#include "Runtime/Task.hpp"
#include "ScriptedStore.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/DeviceUpserter.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloud/records/UpsertCoordinator.hpp"
#include "support/EventRecorder.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace std::chrono_literals;
using vc::DeviceUpserter;
using vc::UpsertCoordinator;
using vc::UpsertData;
using vc::UpsertSnapshot;

// The installation id is the only thing that varies, so tests use it as a label: "inst-1" followed
// by "inst-2" is new data, and "run-0" marks the snapshot that scripted run 0 returned.
UpsertData dataNamed(const std::string& installationId) {
    VelUserCore::Installation installation;
    installation.id = installationId;
    installation.appVersion = "2.4.1";
    VelUserCore::MediaSourceAttribution attribution;
    attribution.id = "attr-1";
    VelUserCore::Device device;
    device.id = "dev-1";
    return UpsertData(installation, attribution, device);
}

// A count the test can wait for.
class Counter {
public:
    // Notifying before the increment loses nothing: a woken waiter needs the mutex to test its
    // condition, and it gets the mutex only after the new value is in place.
    int increment() {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return ++value_;
    }
    int value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Passes at once if the count is already there or beyond. On a timeout the fatal assertion
    // leaves only this function, so the calling test goes on with a recorded failure.
    void waitFor(int value) const {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return value_ >= value; })) << "waiting for " << value;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int value_ = 0;
};

// Run loops the test starts itself, each on a thread of its own: requests
// made before the start all wait for the first run.
class HeldTasks {
public:
    // Loops still held are started here so that none is dropped unrun. Destroying threads_
    // afterwards requests a stop and joins each thread, which means every operation must be able
    // to finish by then.
    ~HeldTasks() { startAll(); }

    // The starter only stores the loop, so enqueue() returns before anything has run and the test
    // decides when run 0 begins. It captures this, so the object must outlive every coordinator
    // that may still start a loop.
    UpsertCoordinator::TaskStarter starter() {
        return [this](std::function<void(std::stop_token)> run) {
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(run));
        };
    }
    void startAll() {
        std::lock_guard lock(mutex_);
        // The stored function takes a stop_token as its first parameter, so jthread passes it the
        // token of its own thread.
        for (auto& run : held_) threads_.emplace_back(std::move(run));
        held_.clear();
    }
    // Waits for every started loop to end.
    void joinAll() {
        std::lock_guard lock(mutex_);
        // Destroying a jthread requests a stop and then joins. The mutex stays locked throughout,
        // so call this only when no loop being joined can still call the starter.
        threads_.clear();
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void(std::stop_token)>> held_;
    std::vector<std::jthread> threads_;
};

// An operation whose n-th run blocks until the test lets it end, with a
// success (a snapshot) or the failure the test chose.
class ScriptedOperation {
public:
    // Each operation made here shares one script, so run numbers count from 0 across all of them,
    // whichever one the coordinator picks. The stop token is ignored and the wait has no timeout:
    // each run that begins needs its finishRun().
    UpsertCoordinator::Operation operation() {
        return [this](const std::optional<UpsertSnapshot>& previous, std::stop_token) -> std::optional<UpsertSnapshot> {
            std::unique_lock lock(mutex_);
            // The size before the push is this run's number. Recording the snapshot before
            // blocking lets waitForRun() and previousOf() see a run that is still under way.
            const int run = static_cast<int>(previous_.size());
            previous_.push_back(previous);
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ > run; });
            // The run number doubles as the error code, so a caller that receives code 1 was
            // served by run 1.
            if (failures_.count(run) != 0) throw foundation::NSError("Upsert", run, "run failed");
            return UpsertSnapshot("token", dataNamed("run-" + std::to_string(run)));
        };
    }
    // Runs count from 0, so run n has begun once more than n snapshots are recorded. It may be
    // blocked or already finished by then.
    void waitForRun(int run) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return static_cast<int>(previous_.size()) > run; }));
    }
    // Releases the lowest run not yet released, even one that has not begun, which then passes
    // without blocking. The failure is noted under the same lock as the release, so the run cannot
    // end without seeing it.
    void finishRun(bool fails = false) {
        std::lock_guard lock(mutex_);
        if (fails) failures_.insert(released_);
        ++released_;
        changed_.notify_all();
    }
    int runs() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(previous_.size());
    }
    // The run must have begun: at() throws for a number not yet recorded. The result is empty when
    // the coordinator had no earlier snapshot to hand over.
    std::optional<UpsertSnapshot> previousOf(int run) const {
        std::lock_guard lock(mutex_);
        return previous_.at(static_cast<std::size_t>(run));
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<UpsertSnapshot>> previous_;
    std::set<int> failures_;
    // Runs numbered below this may end. With a value of 1, run 0 passes and run 1 still blocks.
    int released_ = 0;
};

// A zero timeout polls the state without waiting for the run.
bool isReady(const std::shared_future<void>& future) { return future.wait_for(0s) == std::future_status::ready; }

// Blocks until the outcome is known; an empty result means success. A shared_future rethrows on
// each get(), so the same future can be examined again later. Errors of other types pass through
// to the test.
std::optional<long> errorCode(const std::shared_future<void>& future) {
    try {
        future.get();
        return std::nullopt;
    } catch (const foundation::NSError& error) {
        return error.code();
    }
}

// Run 0 serves the first two calls and run 1 the third. The script keeps each run open, so the
// test knows on which side of a run's start each call falls.
TEST(UpsertCoordinator, CallsBeforeARunShareItAndCallsDuringItShareTheNext) {
    HeldTasks tasks;
    ScriptedOperation script;
    auto coordinator = std::make_shared<UpsertCoordinator>(tasks.starter());

    auto first = coordinator->enqueue(script.operation());
    auto second = coordinator->enqueue(script.operation());
    EXPECT_EQ(tasks.heldCount(), 1u) << "one run loop for both";
    tasks.startAll();
    // Without this wait the third call could arrive before run 0 has taken its batch and would
    // then share that run.
    script.waitForRun(0);
    auto third = coordinator->enqueue(script.operation());
    EXPECT_EQ(tasks.heldCount(), 0u) << "the running loop serves it";

    script.finishRun();
    second.wait();
    // Polled rather than waited for: once the second caller has its result, the first must already
    // have its own.
    EXPECT_TRUE(isReady(first));
    // This cannot race: run 1 blocks in the script until the next finishRun(), so the third call
    // has no outcome yet.
    EXPECT_FALSE(isReady(third)) << "a call during a run waits for the next one";

    script.waitForRun(1);
    EXPECT_EQ(script.previousOf(0), std::nullopt);
    // What run 0 returned is what run 1 receives as the previous snapshot.
    EXPECT_EQ(script.previousOf(1), UpsertSnapshot("token", dataNamed("run-0")));
    script.finishRun(/*fails=*/true);
    EXPECT_EQ(errorCode(third), 1);
    // The failure of run 1 reaches its own batch only; the outcome of run 0 stays a success.
    EXPECT_EQ(errorCode(first), std::nullopt);
    EXPECT_EQ(script.runs(), 2);
}

TEST(UpsertCoordinator, TenCallsDuringARunCostOneMoreRunWithOneOutcome) {
    HeldTasks tasks;
    ScriptedOperation script;
    auto coordinator = std::make_shared<UpsertCoordinator>(tasks.starter());
    auto first = coordinator->enqueue(script.operation());
    tasks.startAll();
    script.waitForRun(0);

    std::vector<std::shared_future<void>> during;
    // Run 0 is known to be blocked here, so all ten calls land during it and form the batch of run
    // 1.
    for (int i = 0; i < 10; ++i) during.push_back(coordinator->enqueue(script.operation()));
    script.finishRun();
    script.waitForRun(1);
    script.finishRun(/*fails=*/true);

    first.get();
    // Equal exception_ptr values refer to the same exception object, which is stricter than
    // comparing codes. The first one caught becomes the reference for the rest.
    std::exception_ptr shared;
    for (const auto& future : during) {
        EXPECT_EQ(errorCode(future), 1);
        try {
            future.get();
        } catch (...) {
            auto error = std::current_exception();
            if (!shared) shared = error;
            EXPECT_EQ(error, shared) << "every caller of the batch gets the same error";
        }
    }
    EXPECT_EQ(script.runs(), 2);

    // A failed run leaves the last snapshot as it was.
    auto after = coordinator->enqueue(script.operation());
    // The earlier loop may have ended or may still pick up this call. If a new loop was handed
    // over it starts here; otherwise nothing is held and this does nothing.
    tasks.startAll();
    script.waitForRun(2);
    // Run 1 failed and produced no snapshot, so run 2 is given the one from run 0.
    EXPECT_EQ(script.previousOf(2), UpsertSnapshot("token", dataNamed("run-0")));
    script.finishRun();
    after.get();
}

// A clock on which every wait ends at once, noting how long it was asked to last.
class SkippingClock final : public runtime::Clock {
public:
    // Both clocks start at their epoch and move by the same offset, which changes only when
    // someone waits.
    SystemTime now() const override { return SystemTime{} + offset(); }
    SteadyTime steadyNow() const override { return SteadyTime{} + offset(); }
    // Moves time to the deadline instead of blocking, and leaves the caller's lock and condition
    // alone. Starting from zero, waits of 2 s and then 4 s have deadlines of 2 s and 6 s: the
    // second records 6 - 2 = 4 s and leaves the offset at 6 s.
    void waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, SteadyTime deadline) const override {
        std::lock_guard lock(mutex_);
        // Reads offset_ directly because steadyNow() would lock mutex_ a second time, and that
        // mutex is not recursive.
        waits_.push_back(deadline - (SteadyTime{} + offset_));
        offset_ = deadline - SteadyTime{};
    }
    std::vector<Duration> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    Duration offset() const {
        std::lock_guard lock(mutex_);
        return offset_;
    }
    mutable std::mutex mutex_;
    mutable Duration offset_{0};
    mutable std::vector<Duration> waits_;
};

// Upserter options with in-memory collections, a session that is always
// there, and the module logger kept away from the facade.
class UpserterTest : public ::testing::Test {
protected:
    UpserterTest() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
    }
    // Takes back the logger set in the constructor so that it does not carry over into later
    // tests.
    ~UpserterTest() override { InjectedValues::logger().resetForTesting(); }

    // A working setup in which each upsert sends "inst-1" and succeeds; tests replace single
    // fields before calling make(). The callbacks and collection pointers refer to the fixture, so
    // an upserter built from them must not outlive it.
    DeviceUpserter::Options options() {
        DeviceUpserter::Options options;
        options.ensureSession = [] { return std::optional<std::string>("opaque-token"); };
        options.getUpsertChanges = [] { return std::optional(dataNamed("inst-1")); };
        options.requestNativeUpsert = [this](const UpsertData&) { sends.increment(); };
        options.installationValueCollecting = &installation;
        options.attributionValueCollecting = &attribution;
        // Three intervals allow three retries, so four attempts at most. They are short because
        // tests that set no clock of their own really wait.
        options.retryIntervals = {1ms, 1ms, 1ms};
        return options;
    }

    vc::InstallationValueCollection installation{vc::InstallationValueCollection::Options{
        std::make_shared<vctest::ScriptedStore<std::string>>(), runtime::Clock::system(), 0ms}};
    vc::AttributionValueCollection attribution{vc::AttributionValueCollection::Options{
        std::make_shared<vctest::ScriptedStore<std::string>>(),
        std::make_shared<vctest::ScriptedStore<foundation::Decimal>>(), runtime::Clock::system(), 0ms}};
    Counter sends;
    vctest::EventRecorder events{vctest::EventRecorder::Slots::trackEventAndError};
    vctest::LogCapture logs;
};

// Keeps the upserter's own lines in the order they were logged and skips records without a
// message, so tests can compare the whole sequence exactly.
std::vector<std::string> upserterMessages(const vctest::LogCapture& logs) {
    std::vector<std::string> messages;
    for (const auto& record : logs.records()) {
        if (record.methodName == DeviceUpserter::methodName && record.message) messages.push_back(*record.message);
    }
    return messages;
}

// Three intervals mean four attempts, each failing with its own number as the code. That makes it
// visible which error reaches the caller and which attempt each log line belongs to.
TEST_F(UpserterTest, EveryFailedAttemptIsRetriedThenTheLastErrorReachesTheCaller) {
    auto opts = options();
    auto clock = std::make_shared<SkippingClock>();
    opts.clock = clock;
    opts.retryIntervals = {2s, 4s, 8s};
    std::atomic<int> attempts{0};
    opts.requestNativeUpsert = [&](const UpsertData&) {
        // The counter is raised before it is used, so the codes run 1, 2, 3, 4.
        throw foundation::NSError("Backend", ++attempts, "attempt failed");
    };
    auto upserter = DeviceUpserter::make(opts);

    try {
        upserter->upsert();
        ADD_FAILURE() << "expected the fourth attempt's error";
    } catch (const foundation::NSError& error) {
        EXPECT_EQ(error.code(), 4);
    }

    // There is a wait between attempts but none after the last: four attempts, three waits.
    EXPECT_EQ(clock->waits(), (std::vector<runtime::Clock::Duration>{2s, 4s, 8s}));
    const std::string failure = "Error: Error Domain=Backend Code=";
    // The number in "retrying attempt" is how many retries are left, counting down 3, 2, 1. The
    // fourth failure has none left, so the closing line follows it instead.
    EXPECT_EQ(upserterMessages(logs),
              (std::vector<std::string>{"upserting", failure + "1 \"attempt failed\"", "retrying attempt: 3",
                                        "upserting", failure + "2 \"attempt failed\"", "retrying attempt: 2",
                                        "upserting", failure + "3 \"attempt failed\"", "retrying attempt: 1",
                                        "upserting", failure + "4 \"attempt failed\"",
                                        "device upsert failed after all retries"}));
    const auto records = logs.records();
    EXPECT_EQ(records.back().tag, "VeloraCloud/DeviceUpserter");
    EXPECT_EQ(records.back().level, vccommon::LogLevel::Kind::error);
    const auto reported = events.events();
    // Each failed attempt is reported as an event of its own, the last one included.
    ASSERT_EQ(reported.size(), 4u);
    for (const auto& event : reported) {
        EXPECT_EQ(event.name, velmodels::String::installationUpsert);
        // The event carries just the error's description, without the domain and code that the log
        // line shows.
        EXPECT_EQ(*event.parameters, (nlohmann::json{{"error", "attempt failed"}}));
    }
}

TEST_F(UpserterTest, ByDefaultAttemptsAreRetriedAfter2Then4Then8Seconds) {
    auto opts = options();
    auto clock = std::make_shared<SkippingClock>();
    opts.clock = clock;
    // The fixture shortens the intervals, so the defaults are taken back from freshly constructed
    // options.
    opts.retryIntervals = DeviceUpserter::Options{}.retryIntervals;
    opts.requestNativeUpsert = [](const UpsertData&) { throw foundation::NSError("Backend", 1, "attempt failed"); };
    auto upserter = DeviceUpserter::make(opts);

    EXPECT_THROW(upserter->upsert(), foundation::NSError);
    EXPECT_EQ(clock->waits(), (std::vector<runtime::Clock::Duration>{2s, 4s, 8s}));
}

// The first attempt fails while getting the session; the second gets one but has no changes. That
// counts as success, so upsert() returns and the earlier error is dropped.
TEST_F(UpserterTest, ARetryThatFindsNothingToSendEndsNormally) {
    auto opts = options();
    std::atomic<int> sessions{0};
    opts.ensureSession = [&]() -> std::optional<std::string> {
        if (++sessions == 1) throw vc::InternalError::sessionFailure();
        return "opaque-token";
    };
    opts.getUpsertChanges = [] { return std::optional<UpsertData>(); };
    auto upserter = DeviceUpserter::make(opts);
    EXPECT_NO_THROW(upserter->upsert());
    EXPECT_EQ(sessions, 2);
    EXPECT_EQ(sends.value(), 0);
    // "upserting" is absent: the first attempt failed before reaching that line, and the second
    // had nothing to send.
    EXPECT_EQ(upserterMessages(logs), (std::vector<std::string>{"Error: sessionFailure", "retrying attempt: 3"}));
}

// Each case runs its steps through one upserter and counts the requests. The first step has no
// snapshot and sends, so a total of 1 for two steps means the second was skipped, and 2 means it
// was sent again.
TEST_F(UpserterTest, TheSnapshotDecidesWhetherTheSameDataIsSentAgain) {
    auto jwt = [](const std::string& user, const std::string& session, bool anonymous, int exp) {
        return supabasetest::makeJwt(
            {{"user_id", user}, {"session_id", session}, {"is_anonymous", anonymous}, {"exp", exp}});
    };
    struct Step {
        std::string token;
        std::string installation = "inst-1";
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        int sends;
    };
    // For JWTs the user, session and anonymity count while a changed exp does not; other tokens
    // are compared as they are. In the last case "a..b" is sent, its repeat is skipped and "a...b"
    // is sent, giving 2.
    const std::vector<Case> cases = {
        {"a refreshed token of the same session skips", {{jwt("u1", "s1", true, 1)}, {jwt("u1", "s1", true, 2)}}, 1},
        {"a new session resends", {{jwt("u1", "s1", true, 1)}, {jwt("u1", "s2", true, 1)}}, 2},
        {"another user resends", {{jwt("u1", "s1", true, 1)}, {jwt("u2", "s1", true, 1)}}, 2},
        {"leaving anonymity resends", {{jwt("u1", "s1", true, 1)}, {jwt("u1", "s1", false, 1)}}, 2},
        {"new data resends", {{jwt("u1", "s1", true, 1)}, {jwt("u1", "s1", true, 1), "inst-2"}}, 2},
        {"the same non-JWT token skips", {{"opaque-1"}, {"opaque-1"}}, 1},
        {"a changed non-JWT token resends", {{"opaque-1"}, {"opaque-2"}}, 2},
        {"a token with empty pieces is no JWT", {{"a..b"}, {"a..b"}, {"a...b"}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opts = options();
        // Atomic because the callbacks may read the step on the thread of the run while the test
        // sets it here. upsert() returns only after its run, so the step does not change in the
        // middle of one.
        auto step = std::make_shared<std::atomic<std::size_t>>(0);
        opts.ensureSession = [&c, step] { return std::optional(c.steps[*step].token); };
        opts.getUpsertChanges = [&c, step] { return std::optional(dataNamed(c.steps[*step].installation)); };
        // Counts this case alone, since the fixture's counter would add up over the cases. It is
        // declared before the upserter and so is destroyed after it.
        Counter caseSends;
        opts.requestNativeUpsert = [&](const UpsertData&) { caseSends.increment(); };
        // A new upserter for each case starts without a snapshot, so no case can skip a send
        // because of the one before it.
        auto upserter = DeviceUpserter::make(opts);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            *step = i;
            upserter->upsert();
        }
        EXPECT_EQ(caseSends.value(), c.sends);
    }
}

TEST_F(UpserterTest, NothingToSendMeansNoRequestAndNoLine) {
    auto opts = options();
    opts.getUpsertChanges = [] { return std::optional<UpsertData>(); };
    DeviceUpserter::make(opts)->upsert();
    EXPECT_EQ(sends.value(), 0);
    EXPECT_TRUE(upserterMessages(logs).empty());
}

TEST_F(UpserterTest, TheRequestOverrideReplacesTheBackend) {
    // With no client and no override the default request has nowhere to send, and it throws.
    InjectedValues::supabaseClient().set(nullptr);
    auto data = dataNamed("inst-1");
    EXPECT_THROW(DeviceUpserter::defaultRequestNativeUpsert(data), vc::InternalError) << "no client, no override";

    std::vector<UpsertData> received;
    InjectedValues::deviceUpsertRequest().set([&](const UpsertData& sent) { received.push_back(sent); });
    DeviceUpserter::defaultRequestNativeUpsert(data);
    EXPECT_EQ(received, std::vector{data});

    // An error thrown by the override reaches the caller with its own type instead of becoming an
    // InternalError.
    InjectedValues::deviceUpsertRequest().set([](const UpsertData&) { throw foundation::NSError("Host", 9); });
    EXPECT_THROW(DeviceUpserter::defaultRequestNativeUpsert(data), foundation::NSError);
    // Clears the override so that later tests do not send through a lambda of this one.
    InjectedValues::deviceUpsertRequest().set(nullptr);
}

TEST_F(UpserterTest, ARunOfAnUpserterThatIsGoneSendsNothing) {
    HeldTasks tasks;
    auto opts = options();
    opts.startTask = tasks.starter();
    // The temporary pointer is the only owner here and goes at the end of this statement, while
    // the loop it requested is still held. The loop therefore starts after its upserter has gone.
    DeviceUpserter::make(opts)->requestUpsert();
    EXPECT_EQ(tasks.heldCount(), 1u);
    tasks.startAll();
    installation.send();  // nobody is subscribed any more
    std::promise<void> queueRan;
    // Waits until the collection's queue has reached this block, giving the signal time on that
    // queue before the test checks that no new loop was handed over.
    installation.sendQueue().async([&] { queueRan.set_value(); });
    queueRan.get_future().wait();
    EXPECT_EQ(tasks.heldCount(), 0u);
    // The started loop must have ended before the sends are counted; otherwise a late send would
    // go unnoticed.
    tasks.joinAll();
    EXPECT_EQ(sends.value(), 0);
}

TEST_F(UpserterTest, ACollectionSignalStartsAnUpsertWithoutBlockingAnExecutorThread) {
    // One executor thread only: a signal that waited for its upsert on an
    // executor thread would leave no thread for the run itself.
    runtime::Executor executor({1, std::chrono::seconds(10)});
    std::promise<void> letRequestEnd;
    // A shared future, because each request that gets this far waits on it. After the promise is
    // set, later requests pass straight through.
    auto requestMayEnd = letRequestEnd.get_future().share();
    auto opts = options();
    opts.startTask = [&executor](std::function<void(std::stop_token)> run) {
        runtime::Task::detached(executor, std::move(run));
    };
    opts.requestNativeUpsert = [&](const UpsertData&) {
        sends.increment();
        // Keeps the executor's only thread occupied by the run until the test sets the promise.
        requestMayEnd.wait();
    };
    auto upserter = DeviceUpserter::make(opts);

    installation.send();
    // Once this returns, the run is inside its request and the executor thread is taken, which is
    // the state the next checks need.
    sends.waitFor(1);
    // The collection's queue is free as well while the upsert is under way.
    std::promise<void> queueRan;
    installation.sendQueue().async([&] { queueRan.set_value(); });
    // A limited wait, so a blocked queue fails the test instead of hanging it.
    EXPECT_EQ(queueRan.get_future().wait_for(10s), std::future_status::ready);

    attribution.setTrackerToken("abc");
    letRequestEnd.set_value();
    // The attribution signal joined a second run; this call joins that one or
    // a third and waits for it. Same data, same token: nothing more is sent.
    upserter->upsert();
    EXPECT_EQ(sends.value(), 1);

    // The upserter's last runs may still be ending on the executor and start
    // nothing once the upserter is gone; the executor must outlive that.
    std::weak_ptr<DeviceUpserter> released = upserter;
    upserter.reset();
    // Polls for up to 1000 x 10 ms = 10 s. A run may briefly hold a strong reference of its own,
    // so the reset above need not be the moment the upserter is destroyed.
    for (int i = 0; i < 1000 && !released.expired(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(released.expired());
}

}  // namespace
