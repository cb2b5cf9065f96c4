#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Combine/AnyPublisher.hpp"

namespace vc {

// Identifiers of this installation at outside services and at the maker, and
// the host app's store identifier. Reads and writes are synchronous, never
// throw, and may come from any thread. Setting none keeps the stored value.
// An in-place change is a read followed by a write, with the same rules.
class InstallationValueCollecting {
public:
    virtual ~InstallationValueCollecting() = default;

    // The store identifier lives in memory only: none in each new process
    // until the host sets it; none clears it.
    virtual void setAppleAppID(std::optional<std::int64_t> value) = 0;

    virtual std::optional<std::string> velUserID() const = 0;
    virtual void setVelUserID(const std::optional<std::string>& value) = 0;

    virtual std::optional<std::int64_t> appleAppID() const = 0;

    virtual std::optional<std::string> appleDeviceTokenAPNS() const = 0;
    virtual void setAppleDeviceTokenAPNS(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> adjustID() const = 0;
    virtual void setAdjustID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> oneSignalID() const = 0;
    virtual void setOneSignalID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> oneSignalUserID() const = 0;
    virtual void setOneSignalUserID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> firebaseAppInstanceID() const = 0;
    virtual void setFirebaseAppInstanceID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> amplitudeID() const = 0;
    virtual void setAmplitudeID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> oneSignalSubscriptionID() const = 0;
    virtual void setOneSignalSubscriptionID(const std::optional<std::string>& value) = 0;

    // Signals, on the collection's own serial queue, shortly after each
    // change that should reach the backend, and after each send().
    virtual combine::AnyPublisher<combine::Void> updates() const = 0;
    // Asks for one signal without changing any value.
    virtual void send() = 0;
};

}  // namespace vc
