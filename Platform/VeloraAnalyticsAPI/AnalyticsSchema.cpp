/*
 * Builds a new schema on each call from the tables the two analytics record types define.
 */
#include "VeloraAnalyticsAPI/AnalyticsSchema.hpp"

#include "VeloraAnalyticsAPI/AnalyticsRecords.hpp"

namespace velanalytics {

powersync::Schema analyticsSchema() {
    return powersync::Schema{{Analytics::Event::table(), Analytics::Parameter::table()}};
}

}  // namespace velanalytics
