#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "VeloraCloud/records/UpsertSnapshot.hpp"

namespace vc {

// Folds concurrent upsert requests into runs, one run at a time: a run
// serves every request made before it started, with one shared outcome, and
// the requests made while it is under way are served together by the run
// after it. Remembers the snapshot of the last run that sent data.
// Thread-safe; no lock is held while an operation runs.
class UpsertCoordinator : public std::enable_shared_from_this<UpsertCoordinator> {
public:
    // One attempt with its retries: given the last snapshot, the snapshot of
    // what it sent, or none when it sent nothing; throws when it failed.
    using Operation =
        std::function<std::optional<UpsertSnapshot>(const std::optional<UpsertSnapshot>& previous, std::stop_token)>;
    // Starts a run loop somewhere it may block for as long as its runs take.
    using TaskStarter = std::function<void(std::function<void(std::stop_token)> run)>;

    // A detached task on the shared executor.
    static TaskStarter sharedExecutorTasks();

    explicit UpsertCoordinator(TaskStarter startTask = sharedExecutorTasks());

    // Joins the next run without waiting: the future is ready when the run
    // that serves this request has ended, holding that run's error if it
    // failed. Starts a run loop when none is under way. Never blocks.
    std::shared_future<void> enqueue(Operation operation);
    // Joins the next run and blocks until it has ended; throws its error.
    void execute(Operation operation) { enqueue(std::move(operation)).get(); }

private:
    void runPending(const Operation& operation, const std::stop_token& stop);

    const TaskStarter startTask_;
    std::mutex mutex_;
    bool isRunning_ = false;
    // The requests waiting for the next run share one outcome.
    std::optional<std::promise<void>> pendingWaiters_;
    std::shared_future<void> pendingOutcome_;
    std::optional<UpsertSnapshot> lastUpsertedSnapshot_;
};

}  // namespace vc
