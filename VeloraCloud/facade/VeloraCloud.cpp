/*
 * Builds the one process-wide facade and answers its basic queries. obtainShared() lets a single
 * thread construct the instance while others wait or give up, depending on the caller. Afterwards
 * events pass through the slots: trackEvent() and trackError() hand them to the current sink, and
 * the sinks installed at setup come back through forwardToHost(), which adds the prefix and calls
 * the host. Host callbacks and the sign-in override share callbacksMutex_, which is released
 * before a callback runs.
 */
#include "VeloraCloud/facade/VeloraCloud.hpp"

#include <atomic>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Runtime/Task.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/database/OwnAppStoreId.hpp"
#include "VeloraCloud/identity/BackendStorage.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/DeviceUpserter.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "VeloraCloudCore/StoredTokenReaders.hpp"

namespace vc {

namespace {

// The once-built shared instance, with who is building it: a plain
// function-local static would deadlock (or abort) when construction logs an
// error whose report reaches back for the instance.
struct SharedInstance {
    // Guards builder and constructionStep, and is the mutex `finished` waits with.
    std::mutex mutex;
    std::condition_variable finished;
    // Names the constructing thread while a build runs; empty before it, after it and after a
    // failed one.
    std::optional<std::thread::id> builder;
    std::atomic<VeloraCloud*> instance{nullptr};
    std::function<void()> constructionStep;
};

SharedInstance& sharedInstance() {
    // Allocated and never freed, so the mutex and condition variable remain usable by threads
    // still running during process exit.
    static SharedInstance& state = *new SharedInstance();
    return state;
}

enum class WhileBuilding { wait, giveUp };

// Returns the instance, building it with `build` if there is none. With giveUp the result is null
// while a build is running, on whichever thread; with wait it is an instance or an exception.
template <typename Build>
VeloraCloud* obtainShared(WhileBuilding whileBuilding, Build build) {
    SharedInstance& state = sharedInstance();
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished object, without taking the mutex.
    if (VeloraCloud* built = state.instance.load(std::memory_order_acquire)) {
        return built;
    }
    std::unique_lock lock(state.mutex);
    // A loop, since a wake-up may be spurious or follow a failed build after which another waiter
    // has already become the builder.
    while (state.builder) {
        if (whileBuilding == WhileBuilding::giveUp) {
            return nullptr;
        }
        // The builder would be waiting for a notification only it can send, so it gets an
        // exception instead of hanging.
        if (*state.builder == std::this_thread::get_id()) {
            throw std::logic_error("VeloraCloud::shared() touched while the shared instance is being built");
        }
        state.finished.wait(lock);
    }
    // Looked up again under the lock: a thread that waited, or found the mutex taken, may arrive
    // after the build finished and would otherwise construct a second instance.
    if (VeloraCloud* built = state.instance.load(std::memory_order_acquire)) {
        return built;
    }
    state.builder = std::this_thread::get_id();
    // Construction runs unlocked because the constructor takes this mutex itself, and an error
    // logged meanwhile comes back into this function.
    lock.unlock();
    VeloraCloud* built = nullptr;
    try {
        built = build();
    } catch (...) {
        // A failed build leaves no builder and no instance, so one of the woken waiters tries
        // again; the exception goes only to the thread that ran this build.
        lock.lock();
        state.builder.reset();
        state.finished.notify_all();
        throw;
    }
    lock.lock();
    state.instance.store(built, std::memory_order_release);
    state.builder.reset();
    state.finished.notify_all();
    return built;
}

}  // namespace

// The error reporter is installed first, so errors logged by the later steps already meet it. The
// value collections are bound in the initialiser list, before the lambda that reads the app ID is
// handed out.
VeloraCloud::VeloraCloud()
    : defaultExplicitSignInManaging_(std::make_shared<ExplicitSignInManager>()),
      installationValueCollection_(InstallationValueCollection::shared()),
      attributionValueCollection_(AttributionValueCollection::shared()) {
    // What the lower layers need of the facade reaches them through their
    // slots. An error logged while this instance is still being built is
    // dropped rather than waited for: no host callback can be set yet, and
    // waiting could deadlock the builder.
    InjectedValues::moduleErrorReporter().set([](const std::exception_ptr& error) {
        if (VeloraCloud* facade = sharedUnlessBeingBuilt()) {
            facade->recordError(error);
        }
    });
    InjectedValues::ownAppStoreId().set([this] { return installationValueCollection_.appleAppID(); });
    installDefaultDeviceUpserter();
    // The only start of the network observer in the process: everything
    // later reads its online flag.
    if (auto network = networkObservable_.get()) {
        network->start();
    }
    runtime::Task::detached([] { AttributionIDRecorder::shared().getValue(0); });
    // Runs on this thread, unlike the attribution warm-up above, so it has finished before the
    // instance is published.
    InstallationID::getInstallationID();

    // Copied under the lock and run outside it, since a step that touches shared() needs the same
    // mutex.
    std::function<void()> step;
    {
        std::lock_guard lock(sharedInstance().mutex);
        step = sharedInstance().constructionStep;
    }
    if (step) {
        step();
    }
}

VeloraCloud& VeloraCloud::shared() {
    // Never destroyed: tasks and loggers may still reach it while the process exits.
    return *obtainShared(WhileBuilding::wait, [] { return new VeloraCloud(); });
}

VeloraCloud* VeloraCloud::sharedUnlessBeingBuilt() {
    return obtainShared(WhileBuilding::giveUp, [] { return new VeloraCloud(); });
}

void VeloraCloud::setConstructionStepForTesting(std::function<void()> step) {
    std::lock_guard lock(sharedInstance().mutex);
    sharedInstance().constructionStep = std::move(step);
}

// After setup() the sink is the one leading to forwardToHost(), so "opened" arrives at the host as
// "VC_opened".
void VeloraCloud::trackEvent(const std::string& eventName, const vccommon::EventParameters& parameters) const {
    if (auto sink = InjectedValues::trackEvent().get()) {
        sink(eventName, parameters);
    }
}

void VeloraCloud::trackError(const std::string& eventName, const vccommon::EventParameters& parameters) const {
    if (auto sink = InjectedValues::trackError().get()) {
        sink(eventName, parameters);
    }
}

// The callback is copied under the lock and called without it, so it may itself use methods that
// take callbacksMutex_. One replaced meanwhile can still receive this error.
void VeloraCloud::recordError(const std::exception_ptr& error) const {
    RecordErrorCallback callback;
    {
        std::lock_guard lock(callbacksMutex_);
        callback = recordError_;
    }
    if (callback) {
        callback(error);
    }
}

void VeloraCloud::setRecordErrorForTesting(RecordErrorCallback callback) {
    std::lock_guard lock(callbacksMutex_);
    recordError_ = std::move(callback);
}

bool VeloraCloud::isSetup() const {
    return InjectedValues::supabaseClient().get() != nullptr;
}

std::optional<std::string> VeloraCloud::nativeGetDeviceTypeImageURL(velmodels::DeviceType deviceType) const {
    // The qualifier selects the free function; the bare name would find this member, which takes
    // no client.
    return vc::nativeGetDeviceTypeImageURL(InjectedValues::supabaseClient().get(), deviceType);
}

std::optional<std::string> VeloraCloud::nativeGetCurrentProvider() const {
    auto client = InjectedValues::supabaseClient().get();
    if (!client) {
        return std::nullopt;
    }
    auto user = client->auth().currentUser();
    if (!user || !user->appMetadata.is_object()) {
        return std::nullopt;
    }
    auto provider = user->appMetadata.find("provider");
    // Checked first because get<std::string>() throws on another JSON type: {"provider": "google"}
    // gives "google", {"provider": 3} gives none.
    if (provider == user->appMetadata.end() || !provider->is_string()) {
        return std::nullopt;
    }
    return provider->get<std::string>();
}

std::optional<std::string> VeloraCloud::getUserId() const {
    return vccore::userIdFromJWT();
}

std::shared_ptr<UserDatabaseAccessing> VeloraCloud::userDatabaseAccessing() const {
    return userDatabaseAccessing_.get();
}

std::optional<vccore::VCSession> VeloraCloud::readSessionFromLocalStore() const {
    return vccore::SessionRecorder::shared().getValue(3);
}

// The enforcer's own exceptions pass through unchanged; didOpenApp() swallows them.
vccore::VCSession VeloraCloud::enforce() const {
    auto enforcer = sessionEnforcing_.get();
    if (!enforcer) {
        throw InternalError::sessionFailure();
    }
    return enforcer->enforce();
}

// Copies the callback and calls it unlocked, as recordError() does. Before setup() has stored a
// callback, the event is dropped.
void VeloraCloud::forwardToHost(const std::string& prefix, const std::string& eventName,
                                const vccommon::EventParameters& parameters) const {
    TrackEventCallback callback;
    {
        std::lock_guard lock(callbacksMutex_);
        callback = trackEvent_;
    }
    if (callback) {
        callback(prefix + eventName, parameters);
    }
}

void VeloraCloud::setExplicitSignInManagingForTesting(std::shared_ptr<ExplicitSignInManaging> manager) {
    std::lock_guard lock(callbacksMutex_);
    explicitSignInManagingOverride_ = std::move(manager);
}

// The returned shared_ptr keeps the chosen manager alive for the caller even if the override is
// replaced during a sign-in.
std::shared_ptr<ExplicitSignInManaging> VeloraCloud::explicitSignInManaging() const {
    std::lock_guard lock(callbacksMutex_);
    return explicitSignInManagingOverride_ ? explicitSignInManagingOverride_ : defaultExplicitSignInManaging_;
}

}  // namespace vc
