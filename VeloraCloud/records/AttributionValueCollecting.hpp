#pragma once

#include <optional>
#include <string>

#include "Combine/AnyPublisher.hpp"
#include "Foundation/Decimal.hpp"

namespace vc {

// The marketing-attribution values of this install, as the host learns them
// from its attribution service. Reads and writes are synchronous, never
// throw, and may come from any thread. Setting none keeps the stored value.
// An in-place change is a read followed by a write, with the same rules.
class AttributionValueCollecting {
public:
    virtual ~AttributionValueCollecting() = default;

    virtual std::optional<std::string> trackerToken() const = 0;
    virtual void setTrackerToken(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> trackerName() const = 0;
    virtual void setTrackerName(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> network() const = 0;
    virtual void setNetwork(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> campaign() const = 0;
    virtual void setCampaign(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> adGroup() const = 0;
    virtual void setAdGroup(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> creative() const = 0;
    virtual void setCreative(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> clickLabel() const = 0;
    virtual void setClickLabel(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> costType() const = 0;
    virtual void setCostType(const std::optional<std::string>& value) = 0;
    virtual std::optional<foundation::Decimal> costAmount() const = 0;
    virtual void setCostAmount(const std::optional<foundation::Decimal>& value) = 0;
    virtual std::optional<std::string> costCurrency() const = 0;
    virtual void setCostCurrency(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> adid() const = 0;
    virtual void setAdid(const std::optional<std::string>& value) = 0;

    // Signals, on the collection's own serial queue, shortly after each
    // change that should reach the backend.
    virtual combine::AnyPublisher<combine::Void> updates() const = 0;
};

}  // namespace vc
