#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "VeloraCloudCore/RetryPause.hpp"

namespace vccore {

// Keeps this installation's device identifier: a random UUID, created on
// request and kept in the app group's suite (shared with the host's
// extensions) as its upper-case text under "DeviceIDRecorder". It names the
// device to the backend and is no secret, so it is stored as plain text.
// Thread-safe; concurrent creations in one process agree on one identifier.
class DeviceIDRecorder {
public:
    static constexpr char storeKey[] = "DeviceIDRecorder";

    using SuiteOpener = std::function<std::optional<foundation::UserDefaults>()>;

    struct Options {
        // Opens the suite at each use; empty: the suite named by Constants::appGroup().
        SuiteOpener openSuite;
        RetryPause pause;  // empty: defaultRetryPause()
    };

    static DeviceIDRecorder& shared();

    DeviceIDRecorder();
    explicit DeviceIDRecorder(Options options);

    // The stored identifier; with `createIfMissing`, a new one is stored and
    // returned when none (or an unreadable one) is stored. None when the suite
    // cannot be used, after up to `retryCount` more attempts.
    std::optional<foundation::UUID> getValue(int retryCount, bool createIfMissing = false);

    // The stored identifier, never creating one and never retrying.
    std::optional<foundation::UUID> debug_getExisting() const;
    // Forgets the stored identifier, so the next creating read makes a new one.
    void debug_clear() const;

private:
    enum class Outcome { found, missing, unusable };
    Outcome attempt(bool createIfMissing, std::optional<foundation::UUID>& identifier);

    Options options_;
    std::mutex createMutex_;
};

}  // namespace vccore
