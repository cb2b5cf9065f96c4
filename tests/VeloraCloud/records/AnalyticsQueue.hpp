/*
 * Supplies the shared pieces the analytics upload tests are built from: a queue filled with
 * predictable rows, an uploader that records instead of sending, and counters a test can block on.
 * A test queues events, lets a cycle hand chunks to the uploader, then compares the recorded calls
 * with what is left in the tables. Uploads, log lines and cycle ends may arrive on other threads,
 * so the recorders keep their data behind a mutex and wake waiters through a condition variable.
 * Those waits run on real time, not on the injected clock, and give false after ten seconds by
 * default.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/Task.hpp"
#include "VeloraAnalyticsAPI/AnalyticsRecords.hpp"
#include "VeloraAnalyticsAPI/AnalyticsSchema.hpp"
#include "VeloraCloud/records/AnalyticsUploading.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "support/TempDir.hpp"

namespace analyticstest {

using namespace std::chrono_literals;

inline std::shared_ptr<powersync::PowerSyncDatabase> openAnalyticsDatabase(const vctest::TempDir& dir) {
    return std::make_shared<powersync::PowerSyncDatabase>(velanalytics::analyticsSchema(),
                                                          (dir / "analytics.sqlite").string());
}

// Zero padding makes text order equal number order up to index 99999, which ORDER BY id relies on:
// 7 becomes "e00007".
inline std::string eventId(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "e%05d", index);
    return text;
}

// The event id comes first, so sorting by parameter id groups the rows by event; event 7,
// parameter 2 gives "e00007-p002". Three digits keep the order right up to parameter 999.
inline std::string parameterId(int event, int parameter) {
    char text[32];
    std::snprintf(text, sizeof text, "e%05d-p%03d", event, parameter);
    return text;
}

// Queues `count` events with `parametersEach` parameters each. Local times
// run opposite to the ids, so reading by local time is not reading by id
// or by insertion: event i has local time rank count-1-i.
inline void queueEvents(powersync::Queries& database, int count, int parametersEach) {
    // All rows go in under one write transaction, so 2000 events with 20 parameters each do not
    // commit 42000 times.
    database.writeTransaction([&](powersync::ConnectionContext& context) {
        for (int i = 0; i < count; ++i) {
            char localTime[40];
            // The rank is spelled as milliseconds after midnight: with count 120, event 0 gets
            // 00:00:00.119 and event 119 gets 00:00:00.000. The fixed widths let the text sort as
            // time.
            std::snprintf(localTime, sizeof localTime, "2024-01-01T00:%02d:%02d.%03d", (count - 1 - i) / 60000,
                          ((count - 1 - i) / 1000) % 60, (count - 1 - i) % 1000);
            context.execute("INSERT INTO event (id, name, local_time, is_first_time_user) VALUES (?, ?, ?, ?)",
                            {eventId(i), "screen_view", std::string(localTime), i % 2 == 0});
            for (int p = 0; p < parametersEach; ++p) {
                context.execute("INSERT INTO parameter (id, event_id, key, value, type) VALUES (?, ?, ?, ?, ?)",
                                {parameterId(i, p), eventId(i), "key" + std::to_string(p), "value", "string"});
            }
        }
    });
}

// A table name cannot be bound as a parameter, so it is joined into the SQL text; pass fixed names
// only.
inline std::int64_t countRows(powersync::Queries& database, const std::string& table) {
    return database.get("SELECT count(*) FROM " + table, [](const powersync::SqlCursor& c) { return c.getInt64(0); });
}

inline std::vector<std::string> ids(powersync::Queries& database, const std::string& table) {
    return database.getAll("SELECT id FROM " + table + " ORDER BY id",
                           [](const powersync::SqlCursor& c) { return c.getString(0); });
}

// One upload call as the uploader saw it.
struct UploadCall {
    std::vector<Analytics::Event> events;
    std::vector<Analytics::Parameter> parameters;
    runtime::Clock::SteadyTime at;
    std::int64_t eventsQueuedDuringCall = 0;
};

// Records every call; `behaviour` (given the 0-based call number) may throw
// or block to stand in for the server.
class RecordingUploader final : public vc::AnalyticsUploading {
public:
    RecordingUploader(std::shared_ptr<runtime::Clock> clock, std::shared_ptr<powersync::Queries> database)
        : clock_(std::move(clock)), database_(std::move(database)) {}

    // Read without the mutex, so set it before a cycle can reach the uploader.
    std::function<void(std::size_t call)> behaviour;

    void upload(const std::vector<Analytics::Event>& events,
                const std::vector<Analytics::Parameter>& parameters) override {
        UploadCall call{events, parameters, clock_->steadyNow(), countRows(*database_, "event")};
        std::size_t number = 0;
        {
            std::lock_guard lock(mutex_);
            number = calls_.size();
            calls_.push_back(std::move(call));
        }
        // The call is published before behaviour runs, and behaviour runs without the lock: a test
        // can see the call through waitForCalls() while it is still blocked or before it throws.
        changed_.notify_all();
        if (behaviour) {
            behaviour(number);
        }
    }

    std::vector<UploadCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }

private:
    std::shared_ptr<runtime::Clock> clock_;
    std::shared_ptr<powersync::Queries> database_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<UploadCall> calls_;
};

// Counts the lines logged with a given message and lets a test wait for them.
class LogLines {
public:
    LogLines() {
        // The callback holds the state through its own shared_ptr rather than through this, so the
        // state lives as long as the callback does.
        observer_ = vccommon::VelLogger::addObserver([state = state_](const vccommon::LogRecord& record) {
            {
                std::lock_guard lock(state->mutex);
                if (record.message) {
                    state->messages.push_back(*record.message);
                }
            }
            state->changed.notify_all();
        });
    }
    ~LogLines() { vccommon::VelLogger::removeObserver(observer_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::size_t count(const std::string& message) const {
        std::lock_guard lock(state_->mutex);
        return countLocked(message);
    }

    bool waitFor(const std::string& message, std::size_t count = 1, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return countLocked(message) >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> messages;
    };

    // The caller must hold the state's mutex. Only whole messages match, not parts of them.
    std::size_t countLocked(const std::string& message) const {
        std::size_t n = 0;
        for (const std::string& line : state_->messages) {
            n += line == message ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    vccommon::VelLogger::ObserverId observer_;
};

// Starts each tick's cycle as a task, as the connector does, and counts the
// cycles that have ended, so a test can wait for one to be over.
class CycleCounter {
public:
    std::function<void(std::function<void()>)> starter() {
        return [state = state_](std::function<void()> cycle) {
            // The task is detached so the connector's timer can go on to its next tick while a
            // cycle is blocked.
            runtime::Task::detached([state, cycle = std::move(cycle)] {
                cycle();
                {
                    std::lock_guard lock(state->mutex);
                    // Counted after cycle() returns, so a waiter knows the cycle's deletes and log
                    // lines are done.
                    ++state->ended;
                }
                state->changed.notify_all();
            });
        };
    }

    // The count is a running total in the order cycles end, not the order they start.
    bool waitForEnded(std::size_t count, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return state_->ended >= count; });
    }

    std::size_t ended() const {
        std::lock_guard lock(state_->mutex);
        return state_->ended;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t ended = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace analyticstest
