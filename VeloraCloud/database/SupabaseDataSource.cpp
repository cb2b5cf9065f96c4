/*
 * Settles at construction which client lookup every later read calls.
 */
#include "VeloraCloud/database/SupabaseDataSource.hpp"

#include <utility>

#include "VeloraCloud/common/SupabaseClientSlot.hpp"

namespace vc {

SupabaseDataSource::SupabaseDataSource(ClientLookup client) : client_(std::move(client)) {
    // Calling an empty std::function throws std::bad_function_call, so read needs a target here.
    if (!client_) {
        client_ = [] { return InjectedValues::supabaseClient().get(); };
    }
}

}  // namespace vc
