#pragma once

#include <functional>
#include <optional>

#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloudCore/RetryPause.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vccore {

// Keeps the session in the encrypted local store, in the app group's suite, so
// the host's extensions read the same session. Neither operation fails: a
// store that cannot be read counts as no session after the retries, and a
// failed write is logged (without the tokens). Thread-safe.
class SessionRecorder {
public:
    // The suite key of the stored session.
    static constexpr char storeKey[] = "SessionRecorder";

    using StoreFactory = std::function<vellocalstorage::VelLocalStorage()>;

    struct Options {
        // Opens the store at each use; empty: the app group's suite with the
        // local-store key material of Constants, as they stand at that moment.
        StoreFactory makeStore;
        RetryPause pause;  // empty: defaultRetryPause()
    };

    static SessionRecorder& shared();

    SessionRecorder();
    explicit SessionRecorder(Options options);

    // The stored session, or none. A failed read is tried again up to
    // `retryCount` more times.
    std::optional<VCSession> getValue(int retryCount = 0) const;
    // Stores `session`; none removes the stored one.
    void setValue(const std::optional<VCSession>& session) const;

    // The default store: the app group's suite under Constants' key material.
    static vellocalstorage::VelLocalStorage defaultStore();

private:
    Options options_;
};

}  // namespace vccore
