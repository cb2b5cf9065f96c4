/*
 * Keeps the table of background tasks and the list of connected scenes, both guarded by one mutex.
 * The mutex is not recursive, so handlers are called, and removed handlers and scenes destroyed,
 * only after it is released; either could call back into this object. A task is entered by
 * beginning it, may be marked expired once, and leaves the table when ended, unless ended tasks
 * are being kept.
 */
#include "UIKit/UIApplication.hpp"

#include "UIKit/UIScene.hpp"

#include <algorithm>

#include <utility>

namespace uikit {

UIApplication& UIApplication::shared() {
    static UIApplication& application = *new UIApplication();
    return application;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTask(std::string name,
                                                              std::function<void()> expirationHandler) {
    std::lock_guard lock(mutex_);
    // Counts up from 1 and is not rewound by a reset, so a stale identifier cannot hit a newer
    // task.
    const UIBackgroundTaskIdentifier identifier = nextIdentifier_++;
    Task task;
    task.record = {identifier, std::move(name), true, false, 0};
    task.expirationHandler = std::move(expirationHandler);
    tasks_.emplace(identifier, std::move(task));
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // The handler may own the work's state; it goes once the task cannot
    // expire any more, and is destroyed after the lock is released.
    std::function<void()> released;
    // Must stay declared after `released`: locals are destroyed in reverse order, so the lock goes
    // first.
    std::lock_guard lock(mutex_);
    auto found = tasks_.find(identifier);
    if (found == tasks_.end()) {
        return;
    }
    released = std::move(found->second.expirationHandler);
    if (!keepsEndedTasks_) {
        tasks_.erase(found);
        return;
    }
    // Reached only while ended tasks are kept; ending the same task twice leaves endCalls at 2.
    ++found->second.record.endCalls;
    found->second.record.running = false;
}

std::vector<UIApplication::BackgroundTaskRecord> UIApplication::backgroundTasks() const {
    std::lock_guard lock(mutex_);
    std::vector<BackgroundTaskRecord> records;
    records.reserve(tasks_.size());
    for (const auto& [identifier, task] : tasks_) {
        records.push_back(task.record);
    }
    return records;
}

bool UIApplication::expireBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        auto found = tasks_.find(identifier);
        if (found == tasks_.end() || !found->second.record.running || found->second.record.expired) {
            return false;
        }
        // Set under the lock before the handler runs, so of two threads expiring the same task
        // only one gets past the check above.
        found->second.record.expired = true;
        // A copy, because the handler is expected to end its own task, which moves the stored
        // function out of the table.
        handler = found->second.expirationHandler;
    }
    if (handler) {
        handler();
    }
    return true;
}

void UIApplication::resetForTesting() {
    std::map<UIBackgroundTaskIdentifier, Task> forgotten;
    std::vector<std::shared_ptr<UIScene>> scenes;
    std::lock_guard lock(mutex_);
    // The swaps leave the members empty and carry the old contents out to be destroyed after
    // unlocking.
    forgotten.swap(tasks_);
    scenes.swap(scenes_);
    keepsEndedTasks_ = false;
}

void UIApplication::keepEndedTasksForTesting() {
    std::lock_guard lock(mutex_);
    keepsEndedTasks_ = true;
}

std::vector<std::shared_ptr<UIScene>> UIApplication::connectedScenes() const {
    std::lock_guard lock(mutex_);
    return scenes_;
}

void UIApplication::connectScene(std::shared_ptr<UIScene> scene) {
    std::lock_guard lock(mutex_);
    // Each scene is listed once, so a single disconnect removes it completely.
    if (scene && std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) {
        scenes_.push_back(std::move(scene));
    }
}

void UIApplication::disconnectScene(const std::shared_ptr<UIScene>& scene) {
    std::shared_ptr<UIScene> released;
    std::lock_guard lock(mutex_);
    auto found = std::find(scenes_.begin(), scenes_.end(), scene);
    if (found != scenes_.end()) {
        released = *found;
        scenes_.erase(found);
    }
}

}  // namespace uikit
