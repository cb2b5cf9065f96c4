/*
 * Ties a piece of work to an application background task. withBackgroundTask consults
 * usesBackgroundTasks(), begins a token, runs the work and ends the token on scope exit. The
 * expiration handler calls the same end(), so the identifier is guarded by a mutex and taken by
 * whichever caller comes first.
 */
#include "VeloraCloud/database/BackgroundTask.hpp"

#include "Foundation/ProcessInfo.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vc {

std::string_view backgroundTaskName(BackgroundTaskKind kind) {
    switch (kind) {
        case BackgroundTaskKind::initialize: return "VeloraCloud.UserDatabase.initialize";
        case BackgroundTaskKind::write: return "VeloraCloud.UserDatabase.write";
        case BackgroundTaskKind::clear: return "VeloraCloud.UserDatabase.clear";
    }
    return {};
}

std::shared_ptr<BackgroundTaskToken> BackgroundTaskToken::begin(std::string name) {
    std::shared_ptr<BackgroundTaskToken> token(new BackgroundTaskToken());
    std::weak_ptr<BackgroundTaskToken> weak = token;
    const uikit::UIBackgroundTaskIdentifier identifier =
        uikit::UIApplication::shared().beginBackgroundTask(std::move(name), [weak] {
            if (auto alive = weak.lock()) {
                alive->end();
            }
        });
    // The handler can run as soon as the task has begun, possibly on another thread, so the
    // identifier is stored under the lock.
    std::lock_guard lock(token->mutex_);
    token->identifier_ = identifier;
    return token;
}

void BackgroundTaskToken::end() {
    uikit::UIBackgroundTaskIdentifier taken;
    {
        std::lock_guard lock(mutex_);
        // Swapping in the invalid identifier leaves a second end() nothing to take; the
        // application is called after the lock is released.
        taken = std::exchange(identifier_, uikit::UIBackgroundTaskInvalid);
    }
    if (taken != uikit::UIBackgroundTaskInvalid) {
        uikit::UIApplication::shared().endBackgroundTask(taken);
    }
}

bool usesBackgroundTasks() {
    static const bool used = !foundation::ProcessInfo::isTestRun() && !vccore::Constants::isAppExtension();
    return used;
}

}  // namespace vc
