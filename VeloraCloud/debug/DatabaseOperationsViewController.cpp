/*
 * Provides the single process-wide slot for the host's database-operations screen, created at the
 * first call.
 */
#include "VeloraCloud/debug/DatabaseOperationsViewController.hpp"

namespace InjectedValues {

velinjected::Slot<vc::DatabaseOperationsViewControllerFactory>& databaseOperationsViewController() {
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static auto& slot = *new velinjected::Slot<vc::DatabaseOperationsViewControllerFactory>();
    return slot;
}

}  // namespace InjectedValues
