/*
 * Supplies the default deletion action when the caller passes none.
 */
#include "VeloraCloud/facade/DeleteAccountManager.hpp"

#include <utility>

#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/RemoteProcedures.hpp"

namespace vc {

DeleteAccountManager::DeleteAccountManager(DeleteAccount deleteAccount) : deleteAccount_(std::move(deleteAccount)) {
    // Calling an empty std::function throws std::bad_function_call, so deleteAccount_ gets a
    // target here.
    if (!deleteAccount_) {
        deleteAccount_ = [] { deleteUser(InjectedValues::supabaseClient().get()); };
    }
}

}  // namespace vc
