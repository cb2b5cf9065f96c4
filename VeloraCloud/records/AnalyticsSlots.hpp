#pragma once

#include <memory>

#include "VelInjected/Slot.hpp"
#include "VeloraAnalyticsAPI/FirebaseAnalyticsAdapterReporting.hpp"
#include "VeloraCloud/records/AnalyticsUploading.hpp"

namespace InjectedValues {

// The host's analytics uploader; empty until the host sets it. The upload
// connector looks it up at every cycle and uploads nothing while it is empty.
velinjected::Slot<std::shared_ptr<vc::AnalyticsUploading>>& analyticsUploading();
// The host's reporter to an outside analytics service; empty until the host
// sets it. The framework only keeps it.
velinjected::Slot<std::shared_ptr<velanalytics::FirebaseAnalyticsAdapterReporting>>& firebaseAnalyticsReporting();

}  // namespace InjectedValues
