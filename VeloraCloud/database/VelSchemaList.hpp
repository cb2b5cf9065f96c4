#pragma once

#include <memory>
#include <vector>

#include "VelInjected/Slot.hpp"
#include "VeloraCloud/database/VelSchema.hpp"

namespace vc {

// The schemas the local user database is opened from, joined in list order.
// The entries are the shared schema statics themselves, not copies.
using VelSchemaList = std::vector<std::shared_ptr<VelSchema>>;

// The list the feature flags ask for, worked out afresh at each call: the
// user-core schema alone, or, while REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC
// is set, followed by "vel_erp_core", "tools", "education", "translation"
// and "agent". Without the flag only the user-core schema gets built.
VelSchemaList derivedVelSchemas();

}  // namespace vc

namespace InjectedValues {

// The schema list the database is opened from. Its default is
// derivedVelSchemas() as it stands at the slot's first use (read, write or
// modify), so a later change of the flag does not move it; a host that wants
// another list writes one before the database is first used.
velinjected::Slot<vc::VelSchemaList>& velSchemas();

}  // namespace InjectedValues
