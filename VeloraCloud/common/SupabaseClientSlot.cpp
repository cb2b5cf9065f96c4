#include "VeloraCloud/common/SupabaseClientSlot.hpp"

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<supabase::SupabaseClient>>& supabaseClient() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<supabase::SupabaseClient>>();
    return slot;
}

}  // namespace InjectedValues
