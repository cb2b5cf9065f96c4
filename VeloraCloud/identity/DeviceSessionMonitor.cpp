/*
 * Runs a repeating cycle over the device-session rows: read them, process them, subscribe to
 * changes, take one list, process it on the executor and start again. Processing compares the rows
 * with the last accepted ones and, when they differ, notifies subscribers and checks that this
 * device still has a row. One mutex guards the rows, the ignore flag and the current subscription.
 * Subscriptions are taken out under that mutex but cancelled after it is released.
 */
#include "VeloraCloud/identity/DeviceSessionMonitor.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Foundation/AsciiCase.hpp"
#include "Runtime/Task.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"
#include "VeloraCloudCore/NetworkObserver.hpp"
#include "VeloraCloudCore/StoredTokenReaders.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/DeviceSessionMonitor";

// Device identifiers are compared in lower case because the default getDeviceID yields upper-case
// text; "AB12" and "ab12" must count as the same device.
std::optional<std::string> lowercased(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return foundation::lowercasedASCII(*text);
}

// Fills the gaps before the operations are stored in a const member, so later code calls them
// without checking for emptiness and without taking the mutex.
DeviceSessionMonitor::Operations withDefaults(DeviceSessionMonitor::Operations operations) {
    using Rows = DeviceSessionMonitor::Rows;
    if (!operations.getDeviceID) {
        operations.getDeviceID = []() -> std::optional<std::string> {
            const auto identifier = readDeviceID(false);
            if (!identifier) return std::nullopt;
            return identifier->uuidString();
        };
    }
    if (!operations.readDeviceSessions) {
        operations.readDeviceSessions = [] {
            return VelDatabase::shared().read<VelUserCore::DeviceSession>(velmodels::ReadMode::local);
        };
    }
    if (!operations.watchDeviceSessions) {
        operations.watchDeviceSessions = []() -> combine::AnyPublisher<Rows> {
            return VelDatabase::shared().watch<VelUserCore::DeviceSession>();
        };
    }
    if (!operations.signOut) {
        operations.signOut = [] {
            const auto manager = InjectedValues::signOutLocalDeviceManaging().get();
            if (!manager) {
                throw std::logic_error("the signOutLocalDeviceManaging slot is empty");
            }
            manager->signOutLocalDevice();
        };
    }
    if (!operations.isAnonymousFromJWT) {
        operations.isAnonymousFromJWT = [] { return vccore::isAnonymousFromJWT(); };
    }
    if (!operations.isOnline) {
        operations.isOnline = [] { return vccore::NetworkObserver().isConnected(); };
    }
    return operations;
}

}  // namespace

std::shared_ptr<DeviceSessionMonitor> DeviceSessionMonitor::make(Operations operations, runtime::Executor& executor) {
    std::shared_ptr<DeviceSessionMonitor> monitor(new DeviceSessionMonitor(withDefaults(std::move(operations)), executor));
    // Observing cannot begin in the constructor: startObserving relies on weak_from_this, which
    // works only once a shared_ptr owns the monitor. This first task holds the monitor strongly,
    // so it lives at least until the first start has finished.
    runtime::Task::detached(executor, [monitor] { monitor->startObserving(); });
    return monitor;
}

std::shared_ptr<DeviceSessionMonitor> DeviceSessionMonitor::shared() {
    // Never destroyed: its tasks and subscription may still run at exit.
    static const auto* const monitor = new std::shared_ptr<DeviceSessionMonitor>(make(Operations{}));
    return *monitor;
}

DeviceSessionMonitor::DeviceSessionMonitor(Operations operations, runtime::Executor& executor)
    : operations_(std::move(operations)), executor_(executor) {}

bool DeviceSessionMonitor::ignoringUpdates() const {
    std::lock_guard lock(mutex_);
    return ignoringUpdates_;
}

void DeviceSessionMonitor::setIgnoringUpdates(bool ignoring) {
    std::shared_ptr<Subscription> ended;
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        ignoringUpdates_ = ignoring;
        if (ignoring) {
            ended = endSubscriptionLocked();
        }
        // Decided under the same lock as the flag. Setting false while a subscription exists
        // changes nothing else, so repeated calls do not start a second round.
        restart = !subscription_ && !ignoringUpdates_;
    }
    // Dropping the last reference cancels the watch, which must happen outside the lock because
    // cancelling runs code of the publisher.
    ended.reset();
    if (restart) {
        runtime::Task::detached(executor_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->startObserving();
        });
    }
}

DeviceSessionMonitor::Rows DeviceSessionMonitor::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

combine::AnyPublisher<combine::Void> DeviceSessionMonitor::objectWillChange() const {
    return objectWillChangeSubject_.eraseToAnyPublisher();
}

combine::AnyPublisher<combine::Void> DeviceSessionMonitor::didSignOut() const {
    return didSignOutPassthrough_.eraseToAnyPublisher();
}

// Requires mutex_ to be held. Returns null when there is no subscription; otherwise marks it
// taken, so that receive ignores a list that arrives late.
std::shared_ptr<DeviceSessionMonitor::Subscription> DeviceSessionMonitor::endSubscriptionLocked() {
    auto ended = std::move(subscription_);
    subscription_ = nullptr;
    if (ended) {
        // A list that its watch is delivering right now is no longer taken.
        ended->taken = true;
    }
    return ended;
}

// One round of observing: end the old subscription, read and process the current rows, then
// subscribe. The read comes first because the default watch sends changes only and would not
// deliver the rows already there.
void DeviceSessionMonitor::startObserving() {
    std::shared_ptr<Subscription> ended;
    {
        std::lock_guard lock(mutex_);
        ended = endSubscriptionLocked();
    }
    ended.reset();

    Rows rows;
    try {
        rows = operations_.readDeviceSessions();
    } catch (...) {
        return;
    }
    process(rows);

    std::optional<combine::AnyPublisher<Rows>> publisher;
    try {
        publisher = operations_.watchDeviceSessions();
    } catch (...) {
        return;
    }
    auto subscription = std::make_shared<Subscription>();
    // The callback holds both the monitor and the subscription weakly. The subscription owns the
    // cancellable, so a strong capture could keep the two alive through each other and the watch
    // would never end.
    combine::AnyCancellable cancellable = publisher->sink(
        [weakSelf = weak_from_this(), weakSubscription = std::weak_ptr<Subscription>(subscription)](const Rows& list) {
            auto self = weakSelf.lock();
            auto taking = weakSubscription.lock();
            if (self && taking) self->receive(taking, list);
        });
    {
        std::lock_guard lock(mutex_);
        // A list delivered while subscribing has already ended this
        // subscription; the cancellable then cancels as it goes.
        if (!subscription->taken) {
            subscription->cancellable = std::move(cancellable);
            // Starts of observing may overlap; only the newest keeps its subscription.
            ended = endSubscriptionLocked();
            subscription_ = std::move(subscription);
        }
    }
}

// Accepts the first list of a subscription and drops later ones; nothing is lost by that, since
// the next round reads the rows afresh. When the list arrives before startObserving has stored the
// subscription, the pointers differ, ended stays null and startObserving does the cancelling.
void DeviceSessionMonitor::receive(const std::shared_ptr<Subscription>& subscription, const Rows& rows) {
    std::shared_ptr<Subscription> ended;
    {
        std::lock_guard lock(mutex_);
        if (subscription->taken) return;
        subscription->taken = true;
        if (subscription_ == subscription) {
            ended = std::move(subscription_);
            subscription_ = nullptr;
        }
    }
    if (ended) ended->cancellable.cancel();
    // Processing moves to the executor so that the watch's delivering thread is not held up by a
    // sign-out. The strong reference keeps the monitor alive until the next round has been
    // started.
    runtime::Task::detached(executor_, [self = shared_from_this(), rows] {
        try {
            self->process(rows);
        } catch (...) {
            // Observing goes on whatever became of this list.
        }
        self->startObserving();
    });
}

// Both gates come before the rows are stored. A list seen while offline or anonymous is therefore
// not remembered, and the same rows still count as a change when they are read again later.
void DeviceSessionMonitor::process(const Rows& rows) {
    const auto isAnonymous = operations_.isAnonymousFromJWT();
    if (!isAnonymous.has_value() || *isAnonymous) return;
    if (!operations_.isOnline()) return;
    {
        std::lock_guard lock(mutex_);
        // Each round reads the rows again after a list was processed, and this comparison stops
        // the same rows from notifying twice. Since values_ starts out empty, an empty first read
        // also counts as unchanged and does not lead to a sign-out.
        if (rows == values_) return;
        values_ = rows;
    }
    // Sent after values_ has been replaced and the lock released, so a subscriber may call
    // values() and gets the new rows.
    objectWillChangeSubject_.send();
    speculateSignOutFromElsewhere();
}

void DeviceSessionMonitor::speculateSignOutFromElsewhere() {
    const auto deviceID = lowercased(operations_.getDeviceID());
    // Works on a copy, so the mutex is not held during the search or the sign-out.
    const auto rows = values();
    const bool stillSignedIn = std::any_of(rows.begin(), rows.end(), [&](const VelUserCore::DeviceSession& row) {
        return lowercased(row.deviceId) == deviceID;
    });
    if (stillSignedIn) return;
    try {
        operations_.signOut();
    } catch (...) {
        // A failed sign-out is logged and swallowed here, so the caller carries on observing.
        const auto error = std::current_exception();
        if (auto logger = InjectedValues::logger().get()) {
            logger->logWithClassPrefix(kFileTag, "speculateSignOutFromElsewhere()",
                                       "Failed to sign out, error = " + foundation::describe(error),
                                       vccommon::VelLogger::Level::error(error));
        }
        return;
    }
    // Reached only when signOut returned without throwing, so subscribers hear of completed
    // sign-outs alone.
    didSignOutPassthrough_.send();
}

}  // namespace vc
