/*
 * Tells whether the device is online and publishes changes. isConnected() asks the process-wide
 * source or, when none is set, systemConnectivity(). start() launches a thread that calls
 * refresh() after each interval, and refresh() sends to the subject only when the answer differs
 * from its value. The source has one mutex for the whole process, while each observer's waitMutex_
 * serves its polling thread's sleep.
 */
#include "VeloraCloudCore/NetworkObserver.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/ProcessInfo.hpp"

namespace vccore {

namespace {

struct SourceHolder {
    std::mutex mutex;
    NetworkObserver::ConnectivitySource source;
};

SourceHolder& sourceHolder() {
    // Never destroyed, so a poll still running while the process exits finds a live mutex.
    static SourceHolder* holder = new SourceHolder();
    return *holder;
}

std::optional<bool> environmentOverride() {
    auto value = foundation::ProcessInfo::environment("VELORA_NETWORK_ONLINE");
    if (!value) {
        return std::nullopt;
    }
    // The match is exact: "TRUE" or an empty value forces nothing and leaves the decision to the
    // interfaces.
    if (*value == "1" || *value == "true" || *value == "yes") {
        return true;
    }
    if (*value == "0" || *value == "false" || *value == "no") {
        return false;
    }
    return std::nullopt;
}

bool anyInterfaceUp() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool up = false;
    for (auto* entry = interfaces; entry && !up; entry = entry->ifa_next) {
        const bool running = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        // ifa_addr can be null for an interface without an address, so it is tested before its
        // family is read. Entries of other families do not count.
        const bool addressed =
            entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        up = running && addressed;
    }
    ::freeifaddrs(interfaces);
    return up;
}

}  // namespace

bool NetworkObserver::systemConnectivity() {
    if (auto forced = environmentOverride()) {
        return *forced;
    }
    return anyInterfaceUp();
}

void NetworkObserver::setConnectivitySource(ConnectivitySource source) {
    auto& holder = sourceHolder();
    std::lock_guard lock(holder.mutex);
    holder.source = std::move(source);
}

NetworkObserver::NetworkObserver() : NetworkObserver(Options{}) {}

// subject_ takes its first value from the source, so constructing an observer already calls it.
// isConnected() touches no member, which allows the call while the object is still being built.
NetworkObserver::NetworkObserver(Options options) : options_(std::move(options)), subject_(isConnected()) {
    // A zero interval would spin a core; a millisecond is already far finer
    // than connectivity changes.
    options_.pollInterval = std::max<std::chrono::nanoseconds>(options_.pollInterval, std::chrono::milliseconds(1));
}

NetworkObserver::~NetworkObserver() {
    // The thread is joined before any member is destroyed, because it uses them until it ends.
    // Requesting the stop wakes it from its wait, but a source call in progress is waited for.
    // Without a start() there is nothing to join.
    if (poller_.joinable()) {
        poller_.request_stop();
        poller_.join();
    }
}

bool NetworkObserver::isConnected() const {
    ConnectivitySource source;
    {
        auto& holder = sourceHolder();
        std::lock_guard lock(holder.mutex);
        // Copied so that the call below runs outside the lock: a slow source holds up no other
        // observer, and a source may itself call setConnectivitySource() without deadlocking.
        source = holder.source;
    }
    try {
        return source ? source() : systemConnectivity();
    } catch (...) {
        return false;
    }
}

combine::CurrentValueSubject<bool>& NetworkObserver::isConnectedSubject() { return subject_; }

void NetworkObserver::start() {
    // Later calls do nothing, so an observer has at most one polling thread.
    std::call_once(started_, [this] { poller_ = std::jthread([this](std::stop_token stop) { poll(stop); }); });
}

void NetworkObserver::refresh() {
    // Two refreshes racing may send in either order; the next poll settles it.
    const bool connected = isConnected();
    if (connected != subject_.value()) {
        subject_.send(connected);
    }
}

void NetworkObserver::poll(std::stop_token stop) {
    // Taking the mutex before notifying keeps the wake-up from falling between the loop's stop
    // check and its wait, where it would be lost. If the stop was already requested, the callback
    // runs right here, so it must be registered before this thread locks waitMutex_.
    std::stop_callback wakeOnStop(stop, [this] {
        std::lock_guard lock(waitMutex_);
        wake_.notify_all();
    });
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(waitMutex_);
            // Set anew after each refresh, so a slow source lengthens the period instead of
            // letting polls pile up.
            const auto deadline = options_.clock->steadyNow() + options_.pollInterval;
            // A wait can end before its deadline, so both conditions are checked again each time.
            while (!stop.stop_requested() && options_.clock->steadyNow() < deadline) {
                options_.clock->waitUntil(lock, wake_, deadline);
            }
        }
        if (!stop.stop_requested()) {
            refresh();
        }
    }
}

}  // namespace vccore

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccore::NetworkObserving>>& networkObservable() {
    // The factory makes an observer without starting it: until start() is called, no thread polls
    // and the subject keeps its first value unless refresh() is called.
    static auto* slot = new velinjected::Slot<std::shared_ptr<vccore::NetworkObserving>>(
        [] { return std::shared_ptr<vccore::NetworkObserving>(std::make_shared<vccore::NetworkObserver>()); });
    return *slot;
}

}  // namespace InjectedValues
