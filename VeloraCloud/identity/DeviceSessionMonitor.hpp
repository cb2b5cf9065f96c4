#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "Runtime/Executor.hpp"
#include "VeloraCloud/identity/DeviceSessionMonitoring.hpp"

namespace vc {

// Watches the device-session rows that the sync service keeps in the local
// user database. Whenever they change while an account that is not anonymous
// is signed in and the device is online, it looks for this device's row; when
// none is left, the session was ended elsewhere, so it signs the device out
// locally and sends didSignOut.
//
// It takes one list at a time: the subscription ends when a list arrives and
// is renewed, with a fresh read, once the list has been processed. A failed
// read or watch stops it until ignoringUpdates is set to false. Lists are
// processed and both publishers sent on the executor's threads; no lock is
// held while an operation or a subscriber runs. Thread-safe.
class DeviceSessionMonitor final : public DeviceSessionMonitoring,
                                   public std::enable_shared_from_this<DeviceSessionMonitor> {
public:
    using Rows = std::vector<VelUserCore::DeviceSession>;

    // An empty member takes its default.
    struct Operations {
        // Default: the stored device identifier (never created here) as its
        // upper-case text; none without one.
        std::function<std::optional<std::string>()> getDeviceID{};
        // Default: every device-session row of the local user database.
        std::function<Rows()> readDeviceSessions{};
        // Default: the local watch of the device-session rows, which sends
        // changes only.
        std::function<combine::AnyPublisher<Rows>()> watchDeviceSessions{};
        // Default: the local sign-out of the signOutLocalDeviceManaging slot,
        // looked up at each call.
        std::function<void()> signOut{};
        // Default: whether the stored session's token is anonymous; none
        // when there is no session or the claim cannot be read.
        std::function<std::optional<bool>()> isAnonymousFromJWT{};
        // Default: the device's connectivity as a network observer sees it now.
        std::function<bool()> isOnline{};
    };

    // Builds a monitor and starts observing it in a task on `executor`,
    // which must outlive the monitor's work.
    static std::shared_ptr<DeviceSessionMonitor> make(Operations operations,
                                                      runtime::Executor& executor = runtime::Executor::shared());

    // The process's monitor, built with the default operations on first use.
    static std::shared_ptr<DeviceSessionMonitor> shared();

    DeviceSessionMonitor(const DeviceSessionMonitor&) = delete;
    DeviceSessionMonitor& operator=(const DeviceSessionMonitor&) = delete;

    bool ignoringUpdates() const override;
    // True ends the subscription (an observing start already under way still
    // subscribes when it gets there); false starts observing again when no
    // subscription exists.
    void setIgnoringUpdates(bool ignoring) override;
    Rows values() const override;
    combine::AnyPublisher<combine::Void> objectWillChange() const override;
    combine::AnyPublisher<combine::Void> didSignOut() const override;

private:
    // One subscription to the watch. It takes a single list: the first one
    // delivered ends it, also when that comes before the subscribing call
    // has returned.
    struct Subscription {
        bool taken = false;
        combine::AnyCancellable cancellable;
    };

    DeviceSessionMonitor(Operations operations, runtime::Executor& executor);

    void startObserving();
    void receive(const std::shared_ptr<Subscription>& subscription, const Rows& rows);
    void process(const Rows& rows);
    void speculateSignOutFromElsewhere();
    // Takes the current subscription out (the caller cancels it outside the lock).
    std::shared_ptr<Subscription> endSubscriptionLocked();

    const Operations operations_;
    runtime::Executor& executor_;
    combine::PassthroughSubject<combine::Void> objectWillChangeSubject_;
    combine::PassthroughSubject<combine::Void> didSignOutPassthrough_;

    mutable std::mutex mutex_;
    Rows values_;
    bool ignoringUpdates_ = false;
    std::shared_ptr<Subscription> subscription_;
};

}  // namespace vc
