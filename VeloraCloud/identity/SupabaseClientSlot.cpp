/*
 * Holds the process-wide slot for the backend client, created empty-handed, without a default
 * factory.
 */
#include "VeloraCloud/identity/SupabaseClientSlot.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<supabase::SupabaseClient>>& supabaseClient() {
    static velinjected::Slot<std::shared_ptr<supabase::SupabaseClient>> slot;
    return slot;
}

}  // namespace InjectedValues
