/*
 * Chooses which schemas the database opens with, from a flag, and offers that list through a slot
 * that hosts can overwrite.
 */
#include "VeloraCloud/database/VelSchemaList.hpp"

#include "VelModels/FeatureFlags.hpp"

namespace vc {
namespace {

const VelSchemaList& userCoreSchemas() {
    // Allocated once and never freed, so the list stays valid even while other statics are
    // destroyed at exit.
    static const VelSchemaList& list = *new VelSchemaList{VelSchema::velUserCore()};
    return list;
}

const VelSchemaList& projectModuleSchemas() {
    static const VelSchemaList& list = *new VelSchemaList{VelSchema::velErpCore(), VelSchema::tools(),
                                                          VelSchema::education(), VelSchema::translation(),
                                                          VelSchema::agent()};
    return list;
}

}  // namespace

VelSchemaList derivedVelSchemas() {
    // A copy, so adding the modules leaves the shared list unchanged.
    VelSchemaList list = userCoreSchemas();
    if (velmodels::FeatureFlags::REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC.load()) {
        const VelSchemaList& modules = projectModuleSchemas();
        list.insert(list.end(), modules.begin(), modules.end());
    }
    return list;
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<vc::VelSchemaList>& velSchemas() {
    static auto& slot = *new velinjected::Slot<vc::VelSchemaList>([] { return vc::derivedVelSchemas(); });
    return slot;
}

}  // namespace InjectedValues
