#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uikit {

class UIScene;

// Names one background task of the application; UIBackgroundTaskInvalid names none.
using UIBackgroundTaskIdentifier = std::uint64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// The running application, as far as work that must outlive a move to the
// background cares: it hands out background tasks and, when the time it
// grants them runs out, calls their expiration handlers. Nothing here
// suspends the process; a test (or a host simulating the system) expires
// tasks itself. Thread-safe; no lock is held while a handler runs.
class UIApplication {
public:
    static UIApplication& shared();

    // Starts a background task; `expirationHandler` runs at most once, when
    // the task is expired before it ends, and should end it.
    UIBackgroundTaskIdentifier beginBackgroundTask(std::string name, std::function<void()> expirationHandler);
    // Ends a running task and forgets it: a host that runs for months begins
    // one per local write, so nothing of an ended task may stay behind. An
    // unknown or already ended identifier changes nothing.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);

    // What a test inspects of a task: every running task, and, while ended
    // tasks are kept for testing, those that ended since then.
    struct BackgroundTaskRecord {
        UIBackgroundTaskIdentifier identifier = UIBackgroundTaskInvalid;
        std::string name;
        bool running = false;
        bool expired = false;
        int endCalls = 0;  // endBackgroundTask calls with this identifier while it was listed
    };
    std::vector<BackgroundTaskRecord> backgroundTasks() const;

    // The system's side, for tests: runs the expiration handler of the
    // running task `identifier` on the calling thread, as the system does
    // when the granted time runs out. Returns false when no such task runs
    // or it was already expired.
    bool expireBackgroundTask(UIBackgroundTaskIdentifier identifier);
    // Forgets every task and every connected scene, and stops keeping ended tasks.
    void resetForTesting();
    // Keeps listing tasks that end from now on (until the next reset), so a
    // test can see which tasks ran and how often each was ended.
    void keepEndedTasksForTesting();

    // The scenes a host has connected, in the order connected.
    std::vector<std::shared_ptr<UIScene>> connectedScenes() const;
    void connectScene(std::shared_ptr<UIScene> scene);
    void disconnectScene(const std::shared_ptr<UIScene>& scene);

private:
    UIApplication() = default;

    struct Task {
        BackgroundTaskRecord record;
        std::function<void()> expirationHandler;
    };

    mutable std::mutex mutex_;
    UIBackgroundTaskIdentifier nextIdentifier_ = 1;
    std::map<UIBackgroundTaskIdentifier, Task> tasks_;
    std::vector<std::shared_ptr<UIScene>> scenes_;
    bool keepsEndedTasks_ = false;
};

}  // namespace uikit
