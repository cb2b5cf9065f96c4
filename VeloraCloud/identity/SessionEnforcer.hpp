#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "VelInjected/Slot.hpp"
#include "VeloraCloud/identity/CredentialManaging.hpp"
#include "VeloraCloudCore/SessionEnforcing.hpp"

namespace vc {

// Gives each caller a valid session, one resolution at a time, in the order
// the callers arrived. Each caller gets a resolution of its own (requests are
// never merged), run on the caller's thread once every earlier caller has
// been served. When the credential manager finds no session, the enforcer
// signs in anonymously and resolves once more; when the session is lost, it
// signs the device out locally (which signs it in again) and resolves once
// more. No lock is held while a resolution runs.
//
// A call made from inside a running resolution on its own thread (an observer
// of a notification the resolution posts synchronously, say) cannot wait for
// that resolution to end, so it is served at once, nested in it.
//
// A caller on the main thread runs, while it waits for its turn, the work a
// resolution hands to the main thread (the sign-out's notification), so the
// two never wait for each other. A call made from such work while an earlier
// call of the main thread waits beneath it is served in that call's turn.
class SessionEnforcer : public vccore::SessionEnforcing {
public:
    explicit SessionEnforcer(std::shared_ptr<CredentialManaging> credentialManaging);

    // Throws the recovery's or the retry's failure unchanged, and
    // InternalError::sessionFailure for every other failure of the
    // credential manager. Every failure is reported as an event.
    vccore::VCSession enforce() override;

    bool isEnforcing() const;
    // How many callers wait for their turn.
    std::size_t queuedRequestCount() const;

private:
    struct EnforceRequest {
        std::condition_variable turn;
        bool admitted = false;
        bool onMainThread = false;
    };

    // Whether the caller got its own turn (else an enclosing call's, which it borrows).
    bool waitForTurnOnMainThread(const std::shared_ptr<EnforceRequest>& request);

    vccore::VCSession serve();
    vccore::VCSession performEnforce();
    void admitNextLocked();
    void finishRun();

    const std::shared_ptr<CredentialManaging> credentialManaging_;
    mutable std::mutex mutex_;
    bool isEnforcing_ = false;
    std::deque<std::shared_ptr<EnforceRequest>> enforceQueue_;
};

}  // namespace vc

namespace InjectedValues {

// The process's session enforcer; its default, a SessionEnforcer over a
// CredentialManager with the default operations, is built once, on first use.
velinjected::Slot<std::shared_ptr<vccore::SessionEnforcing>>& sessionEnforcing();

}  // namespace InjectedValues
