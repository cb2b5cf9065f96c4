#pragma once

#include "PowerSync/Schema.hpp"

namespace velanalytics {

// The tables of the local analytics database: events, then parameters.
powersync::Schema analyticsSchema();

}  // namespace velanalytics
