/*
 * Batches requests behind one shared promise: enqueue joins or opens the pending batch and starts
 * a loop if none runs, and runPending then takes batches one after another until none is left. One
 * mutex guards the batch, the running flag and the last snapshot.
 */
#include "VeloraCloud/records/UpsertCoordinator.hpp"

#include <exception>
#include <utility>

#include "Runtime/Task.hpp"

namespace vc {

UpsertCoordinator::TaskStarter UpsertCoordinator::sharedExecutorTasks() {
    return [](std::function<void(std::stop_token)> run) { runtime::Task::detached(std::move(run)); };
}

UpsertCoordinator::UpsertCoordinator(TaskStarter startTask) : startTask_(std::move(startTask)) {}

std::shared_future<void> UpsertCoordinator::enqueue(Operation operation) {
    std::shared_future<void> outcome;
    {
        std::lock_guard lock(mutex_);
        if (!pendingWaiters_) {
            pendingWaiters_.emplace();
            pendingOutcome_ = pendingWaiters_->get_future().share();
        }
        outcome = pendingOutcome_;
        if (isRunning_) {
            return outcome;
        }
        isRunning_ = true;
    }
    // Only the operation of the request that starts the loop is used: every
    // request passes the same upserter's attempt.
    try {
        // Holding `self` keeps the coordinator alive until the loop ends, so the object must be
        // owned by a shared_ptr.
        startTask_([self = shared_from_this(), operation = std::move(operation)](std::stop_token stop) {
            self->runPending(operation, stop);
        });
    } catch (...) {
        // The requests stay pending; the next one tries to start a loop again.
        std::lock_guard lock(mutex_);
        isRunning_ = false;
        throw;
    }
    return outcome;
}

void UpsertCoordinator::runPending(const Operation& operation, const std::stop_token& stop) {
    while (true) {
        std::promise<void> batch;
        std::optional<UpsertSnapshot> previous;
        {
            std::lock_guard lock(mutex_);
            // Testing and clearing the flag under one lock loses no request: it either lands
            // before this test and is served, or finds isRunning_ false and starts a loop.
            if (!pendingWaiters_) {
                isRunning_ = false;
                return;
            }
            batch = std::move(*pendingWaiters_);
            // Closes the batch: requests A and B share this run's outcome, while C, arriving
            // during it, opens the next.
            pendingWaiters_.reset();
            previous = lastUpsertedSnapshot_;
        }
        try {
            auto snapshot = operation(previous, stop);
            if (snapshot) {
                std::lock_guard lock(mutex_);
                lastUpsertedSnapshot_ = std::move(snapshot);
            }
            batch.set_value();
        } catch (...) {
            batch.set_exception(std::current_exception());
        }
    }
}

}  // namespace vc
