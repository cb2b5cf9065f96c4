#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Decimal.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VeloraCloud/records/AttributionValueCollecting.hpp"
#include "VeloraCloud/records/UpdateSignal.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"

namespace vc {

// The attribution values, read through to the encrypted store at each use
// (no copy is kept). Setting `trackerToken` or `adid` signals `updates`
// 0.05 seconds later, also when nothing was written or the write failed.
// Store failures never reach the caller: they are logged and reported
// ("attribution_collection_get" / "_set"; through trackEvent for
// `costAmount`, trackError for the others).
class AttributionValueCollection final : public AttributionValueCollecting {
public:
    static constexpr char suiteName[] = "AttributionValueCollection";

    struct StoreKey {
        static constexpr char trackerToken[] = "trackerTokenKey";
        static constexpr char trackerName[] = "trackerNameKey";
        static constexpr char network[] = "networkKey";
        static constexpr char campaign[] = "campaignKey";
        static constexpr char adGroup[] = "adGroupKey";
        static constexpr char creative[] = "creativeKey";
        static constexpr char clickLabel[] = "clickLabelKey";
        static constexpr char costType[] = "costTypeKey";
        static constexpr char costAmount[] = "costAmountKey";
        static constexpr char costCurrency[] = "costCurrencyKey";
        static constexpr char adid[] = "adidKey";
    };
    // Every key the collection stores under, in member order.
    static constexpr std::array<const char*, 11> storeKeys{
        StoreKey::trackerToken, StoreKey::trackerName, StoreKey::network,    StoreKey::campaign,
        StoreKey::adGroup,      StoreKey::creative,    StoreKey::clickLabel, StoreKey::costType,
        StoreKey::costAmount,   StoreKey::costCurrency, StoreKey::adid,
    };

    struct Options {
        // Empty: the process's encrypted store of attribution values.
        std::shared_ptr<ValueStoring<std::string>> texts;
        std::shared_ptr<ValueStoring<foundation::Decimal>> amounts;
        // What the update signal's delay is measured on.
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
        runtime::Clock::Duration signalDelay = UpdateSignal::defaultDelay;
    };

    // The process's one collection, built on first use and never destroyed.
    static AttributionValueCollecting& shared();

    AttributionValueCollection();
    explicit AttributionValueCollection(Options options);

    std::optional<std::string> trackerToken() const override;
    void setTrackerToken(const std::optional<std::string>& value) override;
    std::optional<std::string> trackerName() const override;
    void setTrackerName(const std::optional<std::string>& value) override;
    std::optional<std::string> network() const override;
    void setNetwork(const std::optional<std::string>& value) override;
    std::optional<std::string> campaign() const override;
    void setCampaign(const std::optional<std::string>& value) override;
    std::optional<std::string> adGroup() const override;
    void setAdGroup(const std::optional<std::string>& value) override;
    std::optional<std::string> creative() const override;
    void setCreative(const std::optional<std::string>& value) override;
    std::optional<std::string> clickLabel() const override;
    void setClickLabel(const std::optional<std::string>& value) override;
    std::optional<std::string> costType() const override;
    void setCostType(const std::optional<std::string>& value) override;
    std::optional<foundation::Decimal> costAmount() const override;
    void setCostAmount(const std::optional<foundation::Decimal>& value) override;
    std::optional<std::string> costCurrency() const override;
    void setCostCurrency(const std::optional<std::string>& value) override;
    std::optional<std::string> adid() const override;
    void setAdid(const std::optional<std::string>& value) override;

    combine::AnyPublisher<combine::Void> updates() const override { return updates_.publisher(); }

    // The serial queue ("com.velora.AttributionValueCollection.send") that delivers `updates`; work queued
    // on it runs after the signals already due.
    runtime::SerialQueue& sendQueue() { return updates_.queue(); }

private:
    enum class Signals { no, yes };

    std::optional<std::string> text(const char* key) const;
    void setText(const char* key, const std::optional<std::string>& value, Signals signals);

    std::shared_ptr<ValueStoring<std::string>> texts_;
    std::shared_ptr<ValueStoring<foundation::Decimal>> amounts_;
    UpdateSignal updates_;
};

}  // namespace vc
