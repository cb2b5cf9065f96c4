#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Combine/CurrentValueSubject.hpp"
#include "Runtime/Clock.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"

namespace vccore {

// Follows the device's connectivity by asking the connectivity source at
// each read and, once started, polling it on a thread of its own.
//
// The source is process-wide, so observers made anywhere agree. Its default,
// systemConnectivity(), counts the device online when $VELORA_NETWORK_ONLINE
// says so ("1"/"true"/"yes" or "0"/"false"/"no"), and otherwise when the
// kernel reports some interface up and running with an address, loopback
// included: a backend on this machine is reachable through loopback alone.
class NetworkObserver : public NetworkObserving {
public:
    using ConnectivitySource = std::function<bool()>;

    struct Options {
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
        std::chrono::nanoseconds pollInterval = std::chrono::seconds(2);  // at least 1 ms
    };

    NetworkObserver();
    explicit NetworkObserver(Options options);
    ~NetworkObserver() override;
    NetworkObserver(const NetworkObserver&) = delete;
    NetworkObserver& operator=(const NetworkObserver&) = delete;

    // The source's answer now (a source that throws counts as offline).
    bool isConnected() const;

    // Starts with the source's answer at construction.
    combine::CurrentValueSubject<bool>& isConnectedSubject() override;
    // Polls the source every pollInterval and sends each change.
    void start() override;
    // Asks the source now and sends its answer when it differs from the
    // subject's. Callable from any thread.
    void refresh();

    // Replaces the process-wide source; an empty function restores the default.
    static void setConnectivitySource(ConnectivitySource source);
    static bool systemConnectivity();

private:
    void poll(std::stop_token stop);

    Options options_;
    combine::CurrentValueSubject<bool> subject_;
    std::once_flag started_;
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::jthread poller_;
};

}  // namespace vccore
