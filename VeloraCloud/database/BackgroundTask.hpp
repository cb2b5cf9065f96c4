#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "UIKit/UIApplication.hpp"

namespace vc {

// The user-database work that asks the application for time to finish when
// the app moves to the background, each under its own task name.
enum class BackgroundTaskKind { initialize, write, clear };

// "VeloraCloud.UserDatabase.initialize", "….write" or "….clear".
std::string_view backgroundTaskName(BackgroundTaskKind kind);

// One application background task, ended exactly once: by end() or by the
// application's expiration handler, whichever comes first. The handler holds
// the token weakly, so an expiry after the token is gone does nothing.
class BackgroundTaskToken {
public:
    static std::shared_ptr<BackgroundTaskToken> begin(std::string name);
    void end();

private:
    BackgroundTaskToken() = default;

    std::mutex mutex_;
    uikit::UIBackgroundTaskIdentifier identifier_ = uikit::UIBackgroundTaskInvalid;
};

// False in test runs (the variable "XCTestConfigurationFilePath" is set) and
// in app extensions; decided on first use and kept for the process.
bool usesBackgroundTasks();

// Runs `operation` under a background task of `kind` (when background tasks
// are used at all) and ends the task before returning or rethrowing.
template <class Operation>
decltype(auto) withBackgroundTask(BackgroundTaskKind kind, Operation&& operation) {
    if (!usesBackgroundTasks()) {
        return std::forward<Operation>(operation)();
    }
    struct EndOnExit {
        std::shared_ptr<BackgroundTaskToken> token;
        ~EndOnExit() { token->end(); }
    } task{BackgroundTaskToken::begin(std::string(backgroundTaskName(kind)))};
    return std::forward<Operation>(operation)();
}

}  // namespace vc
