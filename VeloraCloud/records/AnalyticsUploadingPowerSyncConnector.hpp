#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "PowerSync/Queries.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/Timer.hpp"

namespace vc {

// The connector's intervals, the clock they are measured on, and how a tick's
// cycle is started.
struct AnalyticsUploadOptions {
    // How often a cycle starts.
    runtime::Clock::Duration flushInterval = std::chrono::seconds(5);
    // The wait between two upload calls of one cycle.
    runtime::Clock::Duration pauseBetweenChunks = std::chrono::milliseconds(200);
    // How long uploads stop after the uploader reports a rate limit.
    runtime::Clock::Duration rateLimitPause = std::chrono::seconds(60);
    std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
    // Runs a tick's cycle off the timer's thread; by default as a detached
    // task on the shared executor.
    std::function<void(std::function<void()> cycle)> startCycle = startCycleAsTask;

    static void startCycleAsTask(std::function<void()> cycle);
};

// Empties the host's queue of analytics events: every flush interval it takes
// the database from AnalyticsDatabaseHolder::shared(), hands the queued events
// with their parameters, oldest local time first and at most `chunkSize` at a
// time, to the uploader in the analyticsUploading slot, and deletes each chunk
// once it is uploaded. Without the user's consent it deletes the queue instead.
//
// The timer runs on a thread of its own; each tick's cycle runs as a task on
// the shared executor. One cycle runs at a time: a tick that comes while one
// runs logs and ends. Thread-safe.
class AnalyticsUploadingPowerSyncConnector {
public:
    // Whether the current user consents to analytics; throws when that cannot
    // be told, which ends the cycle and keeps the queue.
    using ConsentReader = std::function<bool()>;

    static constexpr std::size_t chunkSize = 50;

    // Starts the timer; the first cycle comes one flush interval from now.
    explicit AnalyticsUploadingPowerSyncConnector(ConsentReader getConsentEnabled,
                                                  AnalyticsUploadOptions options = {});
    // Stops the timer (waiting for a tick in progress) and cancels the wait
    // between chunks of a running cycle; an upload call in flight finishes.
    ~AnalyticsUploadingPowerSyncConnector();

    AnalyticsUploadingPowerSyncConnector(const AnalyticsUploadingPowerSyncConnector&) = delete;
    AnalyticsUploadingPowerSyncConnector& operator=(const AnalyticsUploadingPowerSyncConnector&) = delete;

    // One cycle over `database`. Throws the error it ended with: a failed
    // consent read, read or delete, the uploader's error
    // (AnalyticsUploadingError::rateLimited() after a rate limit), or
    // runtime::CancellationError when cancelled between chunks. What was not
    // deleted stays queued for a later cycle.
    void uploadData(powersync::Queries& database);

    // Stops uploads for the rate-limit pause, from now.
    void startRateLimitPause();

private:
    class Core;

    std::shared_ptr<Core> core_;
    runtime::Timer flushTimer_;
};

}  // namespace vc
