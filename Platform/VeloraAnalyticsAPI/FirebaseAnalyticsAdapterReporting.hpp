#pragma once

#include <vector>

#include "VeloraAnalyticsAPI/AnalyticsRecords.hpp"

namespace velanalytics {

// Where a host forwards analytics events to an outside analytics service as
// well. The cloud layer only keeps the host's implementation in its slot.
class FirebaseAnalyticsAdapterReporting {
public:
    virtual ~FirebaseAnalyticsAdapterReporting() = default;

    virtual void report(const Analytics::Event& event, const std::vector<Analytics::Parameter>& parameters) = 0;
};

}  // namespace velanalytics
