#pragma once

#include <vector>

#include "VeloraAnalyticsAPI/AnalyticsRecords.hpp"

namespace vc {

// The host's uploader of queued analytics events. A call blocks until the
// server has taken the events or refused them; it throws
// AnalyticsUploadingError::rateLimited() when the server answers HTTP 429,
// and any other error for other failures. `parameters` are those of `events`,
// grouped by event in the order of `events`.
class AnalyticsUploading {
public:
    virtual ~AnalyticsUploading() = default;

    virtual void upload(const std::vector<Analytics::Event>& events,
                        const std::vector<Analytics::Parameter>& parameters) = 0;
};

}  // namespace vc
