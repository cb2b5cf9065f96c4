/*
 * Formats a connector's update date on demand.
 */
#include "VeloraCloud/models/agent/ComposioConnector.hpp"

#include "Foundation/DateText.hpp"
#include "VelModels/ISO8601DateFormatter.hpp"

namespace Agent {

std::string ComposioConnector::syncUpdatedAt() const {
    // Dereferencing an empty optional is undefined, so this test must precede the formatting.
    if (!updatedAt) {
        return "";
    }
    return foundation::formatDate(*updatedAt, velmodels::ISO8601DateFormatter::apiResponseFormat());
}

}  // namespace Agent
