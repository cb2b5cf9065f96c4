#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Runtime/Clock.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VeloraCloud/records/InstallationValueCollecting.hpp"
#include "VeloraCloud/records/UpdateSignal.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"

namespace vc {

// The installation values, read through to the encrypted store at each use
// (no copy is kept), except `appleAppID`, which lives in memory only.
// Setting `appleDeviceTokenAPNS`, `adjustID` or `amplitudeID`, and send(),
// signal `updates` 0.05 seconds later, also when nothing was written or the
// write failed. Store failures never reach the caller: they are logged and
// reported through trackError ("installation_collection_get" / "_set").
class InstallationValueCollection final : public InstallationValueCollecting {
public:
    static constexpr char suiteName[] = "InstallationValueCollection";

    struct StoreKey {
        static constexpr char velUserID[] = "velUserIDKey";
        static constexpr char appleDeviceTokenAPNS[] = "appleDeviceTokenAPNSKey";
        static constexpr char adjustID[] = "adjustIDKey";
        static constexpr char oneSignalID[] = "oneSignalIDKey";
        static constexpr char oneSignalUserID[] = "oneSignalUserIDKey";
        static constexpr char firebaseAppInstanceID[] = "firebaseAppInstanceIDKey";
        static constexpr char amplitudeID[] = "amplitudeIDKey";
        static constexpr char oneSignalSubscriptionID[] = "oneSignalSubscriptionIDKey";
    };
    // Every key the collection stores under, in member order.
    static constexpr std::array<const char*, 8> storeKeys{
        StoreKey::velUserID,       StoreKey::appleDeviceTokenAPNS,  StoreKey::adjustID,
        StoreKey::oneSignalID,     StoreKey::oneSignalUserID,       StoreKey::firebaseAppInstanceID,
        StoreKey::amplitudeID,     StoreKey::oneSignalSubscriptionID,
    };

    struct Options {
        // Empty: the process's encrypted store of installation values.
        std::shared_ptr<ValueStoring<std::string>> texts;
        // What the update signal's delay is measured on.
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
        runtime::Clock::Duration signalDelay = UpdateSignal::defaultDelay;
    };

    // The process's one collection, built on first use and never destroyed.
    static InstallationValueCollecting& shared();

    InstallationValueCollection();
    explicit InstallationValueCollection(Options options);

    void setAppleAppID(std::optional<std::int64_t> value) override;
    std::optional<std::string> velUserID() const override;
    void setVelUserID(const std::optional<std::string>& value) override;
    std::optional<std::int64_t> appleAppID() const override;
    std::optional<std::string> appleDeviceTokenAPNS() const override;
    void setAppleDeviceTokenAPNS(const std::optional<std::string>& value) override;
    std::optional<std::string> adjustID() const override;
    void setAdjustID(const std::optional<std::string>& value) override;
    std::optional<std::string> oneSignalID() const override;
    void setOneSignalID(const std::optional<std::string>& value) override;
    std::optional<std::string> oneSignalUserID() const override;
    void setOneSignalUserID(const std::optional<std::string>& value) override;
    std::optional<std::string> firebaseAppInstanceID() const override;
    void setFirebaseAppInstanceID(const std::optional<std::string>& value) override;
    std::optional<std::string> amplitudeID() const override;
    void setAmplitudeID(const std::optional<std::string>& value) override;
    std::optional<std::string> oneSignalSubscriptionID() const override;
    void setOneSignalSubscriptionID(const std::optional<std::string>& value) override;

    combine::AnyPublisher<combine::Void> updates() const override { return updates_.publisher(); }
    void send() override { updates_.schedule(); }

    // The serial queue ("com.velora.InstallationValueCollection.send") that delivers `updates`; work queued
    // on it runs after the signals already due.
    runtime::SerialQueue& sendQueue() { return updates_.queue(); }

private:
    enum class Signals { no, yes };

    std::optional<std::string> text(const char* key) const;
    void setText(const char* key, const std::optional<std::string>& value, Signals signals);

    std::shared_ptr<ValueStoring<std::string>> texts_;
    mutable std::mutex appleAppIDMutex_;
    std::optional<std::int64_t> appleAppID_;
    UpdateSignal updates_;
};

}  // namespace vc
