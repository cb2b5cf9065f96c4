/*
 * Replaces an empty callback with the default deletion at construction, so that deleteAccount()
 * can call it unchecked; calling an empty std::function would throw std::bad_function_call.
 */
#include "VeloraCloud/facade/DeleteAccountManager.hpp"

#include <utility>

#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "VeloraCloud/identity/SupabaseClientSlot.hpp"

namespace vc {

DeleteAccountManager::DeleteAccountManager(DeleteAccount deleteAccount) : deleteAccount_(std::move(deleteAccount)) {
    if (!deleteAccount_) {
        deleteAccount_ = [] { deleteUser(InjectedValues::supabaseClient().get()); };
    }
}

}  // namespace vc
