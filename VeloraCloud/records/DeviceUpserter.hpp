#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Runtime/Clock.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/records/AttributionValueCollecting.hpp"
#include "VeloraCloud/records/DeviceUpsertRequest.hpp"
#include "VeloraCloud/records/InstallationValueCollecting.hpp"
#include "VeloraCloud/records/UpsertCoordinator.hpp"
#include "VeloraCloud/records/UpsertData.hpp"

namespace vc {

// Sends the installation, attribution and device fields that differ from the
// locally stored rows, and only when something differs and it is not what the
// last successful run of this process sent under the same session identity.
// Requests are folded into runs (see UpsertCoordinator); a failed attempt is
// retried after each retry interval in turn. Every signal of either value
// collection's `updates` requests a run without waiting for it.
class DeviceUpserter final : public DeviceUpserting, public std::enable_shared_from_this<DeviceUpserter> {
public:
    using Duration = runtime::Clock::Duration;
    using SessionEnsuring = std::function<std::optional<std::string>()>;
    using ChangesGathering = std::function<std::optional<UpsertData>()>;

    static constexpr char classPrefix[] = "DeviceUpserter";
    static constexpr char methodName[] = "performUpsert(retryIntervals:previousSnapshot:)";

    // Each member with its default; a test replaces those it needs.
    struct Options {
        // The access token of a session valid for use; throws when none can be had.
        SessionEnsuring ensureSession = defaultEnsureSession;
        // What changed, or none when there is nothing to send.
        ChangesGathering getUpsertChanges = defaultGetUpsertChanges;
        DeviceUpsertRequest requestNativeUpsert = defaultRequestNativeUpsert;
        // Null: the process's shared collection. Must outlive the upserter.
        InstallationValueCollecting* installationValueCollecting = nullptr;
        AttributionValueCollecting* attributionValueCollecting = nullptr;
        std::vector<Duration> retryIntervals = {std::chrono::seconds(2), std::chrono::seconds(4),
                                                std::chrono::seconds(8)};
        // What the waits between attempts are measured on.
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
        // Where runs happen.
        UpsertCoordinator::TaskStarter startTask = UpsertCoordinator::sharedExecutorTasks();
    };

    // Builds an upserter and subscribes it to the installation collection's
    // `updates`, then the attribution collection's, for as long as it lives.
    static std::shared_ptr<DeviceUpserter> make(Options options);

    // Blocks until the run serving this call has ended; throws its error.
    void upsert() override;
    // Joins the next run without waiting for it.
    void requestUpsert();

    // One attempt and, when it fails, its retries: the snapshot of what it
    // sent, or none when it sent nothing. Throws the last attempt's error.
    std::optional<UpsertSnapshot> performUpsert(std::span<const Duration> retryIntervals,
                                                const std::optional<UpsertSnapshot>& previousSnapshot,
                                                const std::stop_token& stop);

    // Enforces a session through the `sessionEnforcing` slot.
    static std::optional<std::string> defaultEnsureSession();
    // Asks the installation, attribution and device detectors, each built
    // with its default sources, in this order; none when one of them has no
    // identifier or no field changed anywhere.
    static std::optional<UpsertData> defaultGetUpsertChanges();
    // The `deviceUpsertRequest` slot's request when it holds one, else the
    // backend client of the `supabaseClient` slot.
    static void defaultRequestNativeUpsert(const UpsertData& data);

private:
    explicit DeviceUpserter(Options options);

    // The attempt the coordinator runs; it holds the upserter weakly, so a
    // run of an upserter that is gone sends nothing.
    UpsertCoordinator::Operation attempt();
    std::optional<UpsertSnapshot> attemptOnce(const std::optional<UpsertSnapshot>& previousSnapshot);

    const SessionEnsuring ensureSession_;
    const ChangesGathering getUpsertChanges_;
    const DeviceUpsertRequest requestNativeUpsert_;
    std::vector<combine::AnyCancellable> cancellables_;
    InstallationValueCollecting& installationValueCollecting_;
    AttributionValueCollecting& attributionValueCollecting_;
    const std::vector<Duration> retryIntervals_;
    const std::shared_ptr<runtime::Clock> clock_;
    const std::shared_ptr<UpsertCoordinator> coordinator_;
};

// Makes the device-upserting slot's default a DeviceUpserter subscribed to the
// shared value collections. Each default the slot builds stays alive and
// subscribed, so the collections' signals keep reaching it after the host
// puts another upserter into the slot.
void installDefaultDeviceUpserter();

}  // namespace vc
