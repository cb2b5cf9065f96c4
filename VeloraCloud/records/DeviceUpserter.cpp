#include "VeloraCloud/records/DeviceUpserter.hpp"

#include <utility>

#include "Foundation/Error.hpp"
#include "Runtime/Sleep.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/records/AttributionChanges.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/DeviceChanges.hpp"
#include "VeloraCloud/records/InstallationChanges.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr char fileTag[] = "VeloraCloud/DeviceUpserter";

void logNotice(const std::string& message) {
    vccommon::VelLogger::logWithClassPrefix(DeviceUpserter::classPrefix, DeviceUpserter::methodName, message,
                                            vccommon::LogLevel::info());
}

// Runs for every failed attempt, also one that a later retry makes good.
void reportFailure(const std::exception_ptr& error) {
    logNotice(vccommon::String::error(error));
    if (auto trackError = InjectedValues::trackError().get()) {
        trackError(velmodels::String::installationUpsert,
                   nlohmann::json{{velmodels::String::error, foundation::describeLocalized(error)}});
    }
}

}  // namespace

// Subscribes here and not in the constructor because a weak pointer needs the object to be owned
// by a shared_ptr already. attempt() relies on that ownership too, through weak_from_this().
std::shared_ptr<DeviceUpserter> DeviceUpserter::make(Options options) {
    std::shared_ptr<DeviceUpserter> upserter(new DeviceUpserter(std::move(options)));
    // Held weakly: the upserter owns these subscriptions, so a strong hold
    // would keep it alive for ever.
    std::weak_ptr<DeviceUpserter> weak = upserter;
    auto onSignal = [weak](combine::Void) {
        if (auto self = weak.lock()) {
            self->requestUpsert();
        }
    };
    upserter->installationValueCollecting_.updates().sink(onSignal).store(upserter->cancellables_);
    upserter->attributionValueCollecting_.updates().sink(onSignal).store(upserter->cancellables_);
    return upserter;
}

DeviceUpserter::DeviceUpserter(Options options)
    : ensureSession_(std::move(options.ensureSession)),
      getUpsertChanges_(std::move(options.getUpsertChanges)),
      requestNativeUpsert_(std::move(options.requestNativeUpsert)),
      installationValueCollecting_(options.installationValueCollecting ? *options.installationValueCollecting
                                                                       : InstallationValueCollection::shared()),
      attributionValueCollecting_(options.attributionValueCollecting ? *options.attributionValueCollecting
                                                                     : AttributionValueCollection::shared()),
      retryIntervals_(std::move(options.retryIntervals)),
      clock_(std::move(options.clock)),
      coordinator_(std::make_shared<UpsertCoordinator>(std::move(options.startTask))) {}

void DeviceUpserter::upsert() { coordinator_->execute(attempt()); }

void DeviceUpserter::requestUpsert() {
    // Nobody waits for this request, so nothing is there to take its outcome.
    coordinator_->enqueue(attempt());
}

// A waiting operation holds the upserter weakly and does nothing if it has gone. Once started,
// self keeps it alive through all retries and waits, which also keeps retryIntervals_ valid under
// the span.
UpsertCoordinator::Operation DeviceUpserter::attempt() {
    return [weak = weak_from_this()](const std::optional<UpsertSnapshot>& previous,
                                     std::stop_token stop) -> std::optional<UpsertSnapshot> {
        auto self = weak.lock();
        if (!self) {
            return std::nullopt;
        }
        return self->performUpsert(self->retryIntervals_, previous, stop);
    };
}

// Makes at most one attempt more than there are intervals. With intervals of 1 s and 2 s, the
// first failure logs 2 and waits 1 s, the second logs 1 and waits 2 s, and a third is rethrown.
// The span is a local view, so using it up leaves the member whole for the next upsert. The stop
// token is given only to the waits, not to the attempt itself.
std::optional<UpsertSnapshot> DeviceUpserter::performUpsert(std::span<const Duration> retryIntervals,
                                                            const std::optional<UpsertSnapshot>& previousSnapshot,
                                                            const std::stop_token& stop) {
    while (true) {
        try {
            return attemptOnce(previousSnapshot);
        } catch (...) {
            const auto error = std::current_exception();
            reportFailure(error);
            if (retryIntervals.empty()) {
                InjectedValues::logger().get()->logWithClassPrefix(fileTag, methodName,
                                                                   "device upsert failed after all retries",
                                                                   vccommon::LogLevel::error(error));
                throw;
            }
            logNotice("retrying attempt: " + std::to_string(retryIntervals.size()));
            runtime::sleepFor(retryIntervals.front(), stop, clock_);
            retryIntervals = retryIntervals.subspan(1);
        }
    }
}

std::optional<UpsertSnapshot> DeviceUpserter::attemptOnce(const std::optional<UpsertSnapshot>& previousSnapshot) {
    // The session comes first, so a failure there ends the attempt before any changes are
    // collected. Every retry repeats both steps and so works with the values as they are by then.
    const auto accessToken = ensureSession_();
    auto data = getUpsertChanges_();
    if (!data) {
        return std::nullopt;
    }
    UpsertSnapshot current(accessToken, std::move(*data));
    if (previousSnapshot && current == *previousSnapshot) {
        return std::nullopt;
    }
    logNotice("upserting");
    requestNativeUpsert_(current.data);
    logNotice("upsertComplete");
    // Reached only when the request did not throw, so a failed upsert is not handed back as a
    // snapshot to compare with.
    return current;
}

std::optional<std::string> DeviceUpserter::defaultEnsureSession() {
    auto enforcer = InjectedValues::sessionEnforcing().get();
    if (!enforcer) {
        // Thrown and not returned as none, so it counts as a failed attempt and a retry can find
        // an enforcer installed meanwhile.
        throw InternalError::sessionFailure();
    }
    return enforcer->enforce().accessToken;
}

std::optional<UpsertData> DeviceUpserter::defaultGetUpsertChanges() {
    auto installation = InstallationChanges().changes();
    if (!installation) {
        return std::nullopt;
    }
    auto attribution = AttributionChanges().changes();
    if (!attribution) {
        return std::nullopt;
    }
    auto device = DeviceChanges().changes();
    if (!device) {
        return std::nullopt;
    }
    // A record holding nothing but its identifier counts as unchanged. One populated field in any
    // of the three is enough to send all of them.
    if (!vccommon::containsPopulatedOptional(*installation) && !vccommon::containsPopulatedOptional(*attribution) &&
        !vccommon::containsPopulatedOptional(*device)) {
        return std::nullopt;
    }
    return UpsertData(std::move(*installation), std::move(*attribution), std::move(*device));
}

void DeviceUpserter::defaultRequestNativeUpsert(const UpsertData& data) {
    if (auto request = InjectedValues::deviceUpsertRequest().get()) {
        request(data);
        return;
    }
    upsertInstallation(InjectedValues::supabaseClient().get(), data);
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<vc::DeviceUpsertRequest>& deviceUpsertRequest() {
    // Allocated once and never freed, so the slot stays usable while other statics are destroyed
    // at exit.
    static auto& slot = *new velinjected::Slot<vc::DeviceUpsertRequest>();
    return slot;
}

}  // namespace InjectedValues
