/*
 * Resolves the session for one request at a time. enforce() queues a request, waits for its turn,
 * runs performEnforce() and then passes the turn to the next in order of arrival. mutex_ guards
 * the queue, isEnforcing_ and the admitted flags, and is not held during a resolution. Two
 * thread-local lists find calls made from within a resolution, or on top of a suspended call that
 * has the turn; these proceed inside that turn, since waiting for their own would deadlock.
 */
#include "VeloraCloud/identity/SessionEnforcer.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Runtime/MainQueue.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloud/identity/CredentialManager.hpp"
#include "VeloraCloud/identity/MainThreadHandOff.hpp"
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SessionEnforcer";
constexpr char kPerformEnforce[] = "performEnforce()";

// Carried by the level of the "No session found" line; never thrown.
class SessionEnforcerError : public foundation::Error {
public:
    std::string description() const override { return "noSession"; }
};

// The enforcers whose resolution runs on this thread, innermost last.
thread_local std::vector<const SessionEnforcer*> servingOnThisThread;

// The calls of this thread that wait for their turn, innermost last: on the
// main thread, work run while one waits may call again.
thread_local std::vector<std::pair<const SessionEnforcer*, const bool*>> waitingOnMainThread;

bool isServingOnThisThread(const SessionEnforcer* enforcer) {
    return std::find(servingOnThisThread.begin(), servingOnThisThread.end(), enforcer) != servingOnThisThread.end();
}

template <typename T>
T requireSlotValue(T value, const char* slotName) {
    // An empty slot becomes an error that names it, instead of a null dereference at the call that
    // follows.
    if (!value) {
        throw std::logic_error(std::string("the ") + slotName + " slot is empty");
    }
    return value;
}

}  // namespace

SessionEnforcer::SessionEnforcer(std::shared_ptr<CredentialManaging> credentialManaging)
    : credentialManaging_(std::move(credentialManaging)) {
    if (!credentialManaging_) {
        throw std::invalid_argument("SessionEnforcer needs a credential manager");
    }
}

bool SessionEnforcer::isEnforcing() const {
    std::lock_guard lock(mutex_);
    return isEnforcing_;
}

std::size_t SessionEnforcer::queuedRequestCount() const {
    std::lock_guard lock(mutex_);
    return enforceQueue_.size();
}

vccore::VCSession SessionEnforcer::enforce() {
    // A call from within this enforcer's own resolution, on the same thread, uses the turn already
    // held. Queued, it would wait for a turn that ends only after it returns.
    bool nested = isServingOnThisThread(this);
    if (!nested) {
        auto request = std::make_shared<EnforceRequest>();
        request->onMainThread = runtime::MainQueue::isMainThread();
        std::unique_lock lock(mutex_);
        enforceQueue_.push_back(request);
        // With no run under way this admits the new request at once, and the wait below ends
        // immediately.
        admitNextLocked();
        if (request->onMainThread) {
            // Must be released first: the check made while waiting locks mutex_ itself, and the
            // mutex is not recursive.
            lock.unlock();
            // False means the turn is borrowed. Treating the call as nested then keeps finishRun()
            // from ending a turn that belongs to the suspended call.
            nested = !waitForTurnOnMainThread(request);
        } else {
            request->turn.wait(lock, [&] { return request->admitted; });
        }
    }
    std::optional<vccore::VCSession> session;
    std::exception_ptr failure;
    try {
        session = serve();
    } catch (...) {
        // Held back so that the turn is passed on first; a failed run must not block the queue,
        // and reporting need not hold it up.
        failure = std::current_exception();
    }
    if (!nested) {
        finishRun();
    }
    if (failure) {
        backend::reportError(velmodels::String::sessionEnforcerEnforce1, backend::errorParameters(failure));
        std::rethrow_exception(failure);
    }
    return std::move(*session);
}

// Returns true when the request got its own turn, false when it runs in that of an earlier call on
// this thread. Waiting through the hand-off lets the main thread run work that another thread's
// resolution needs in order to finish.
bool SessionEnforcer::waitForTurnOnMainThread(const std::shared_ptr<EnforceRequest>& request) {
    bool borrowed = false;
    // The pointer stays valid because the caller holds the request until this entry is popped.
    waitingOnMainThread.push_back({this, &request->admitted});
    MainThreadHandOff::shared().waitOnMainThread([&] {
        std::lock_guard lock(mutex_);
        if (request->admitted) {
            return true;
        }
        // An earlier call of this thread, suspended beneath this one, has its
        // turn; it cannot go on before this call returns.
        for (std::size_t i = 0; i + 1 < waitingOnMainThread.size(); ++i) {
            // Say call A waits, and work run meanwhile makes call B. When A is admitted, B is
            // still queued behind it, yet A cannot resume until B returns, so B goes ahead in A's
            // turn. The loop leaves out the last entry, which is B itself.
            if (waitingOnMainThread[i].first == this && *waitingOnMainThread[i].second) {
                // Still queued, as it is not admitted and mutex_ is held. Left there, it would
                // later be admitted with nobody to serve it, and isEnforcing_ would stay true for
                // good.
                enforceQueue_.erase(std::find(enforceQueue_.begin(), enforceQueue_.end(), request));
                borrowed = true;
                return true;
            }
        }
        return false;
    });
    waitingOnMainThread.pop_back();
    return !borrowed;
}

// Call with mutex_ held.
void SessionEnforcer::admitNextLocked() {
    if (isEnforcing_ || enforceQueue_.empty()) {
        return;
    }
    // Set on behalf of the waiter before it wakes, so a request arriving in between cannot take
    // the turn as well.
    isEnforcing_ = true;
    auto next = std::move(enforceQueue_.front());
    enforceQueue_.pop_front();
    next->admitted = true;
    next->turn.notify_one();
    if (next->onMainThread) {
        // A main-thread request waits in the hand-off, not on `turn`. This takes the hand-off's
        // lock while mutex_ is held; the reverse order does not occur, because the hand-off calls
        // `ready` and the work with its own lock released.
        MainThreadHandOff::shared().wakeMainThread();
    }
}

void SessionEnforcer::finishRun() {
    std::lock_guard lock(mutex_);
    isEnforcing_ = false;
    admitNextLocked();
}

vccore::VCSession SessionEnforcer::serve() {
    servingOnThisThread.push_back(this);
    struct Served {
        // Runs on an exception too; a leftover entry would make later calls on this thread skip
        // the queue.
        ~Served() { servingOnThisThread.pop_back(); }
    } served;
    return performEnforce();
}

vccore::VCSession SessionEnforcer::performEnforce() {
    std::optional<CredentialManagingError::Kind> recovery;
    try {
        return credentialManaging_->resolveSession();
    } catch (const CredentialManagingError& error) {
        // Only the kind is kept, and recovery happens after the handler. Other exceptions are
        // logged and reported below, and the caller sees sessionFailure in their place.
        recovery = error.kind();
    } catch (...) {
        const auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kPerformEnforce, vccommon::String::error(error),
                                                vccommon::LogLevel::error(error));
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kPerformEnforce, "No session found, exiting...",
                                                vccommon::LogLevel::error(SessionEnforcerError()));
        backend::reportError(velmodels::String::sessionEnforcerNoSession);
        throw InternalError::sessionFailure();
    }

    // A missing session is replaced by an anonymous sign-in; every other kind signs this device
    // out locally. If the step itself throws, there is no second resolution.
    if (*recovery == CredentialManagingError::Kind::noSession) {
        requireSlotValue(InjectedValues::anonymousSignInManaging().get(), "anonymousSignInManaging")->signIn();
    } else {
        requireSlotValue(InjectedValues::signOutLocalDeviceManaging().get(), "signOutLocalDeviceManaging")
            ->signOutLocalDevice();
    }
    // The second and last attempt. Whatever it throws, a CredentialManagingError included, goes to
    // enforce() without further recovery.
    return credentialManaging_->resolveSession();
}

}  // namespace vc

namespace InjectedValues {

// The default is an enforcer over a CredentialManager of its own. The slot is never destroyed, so
// it outlasts other statics.
velinjected::Slot<std::shared_ptr<vccore::SessionEnforcing>>& sessionEnforcing() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccore::SessionEnforcing>>(
        [] { return std::make_shared<vc::SessionEnforcer>(std::make_shared<vc::CredentialManager>()); });
    return slot;
}

}  // namespace InjectedValues
