#pragma once

#include <memory>

#include "Supabase/SupabaseClient.hpp"
#include "VelInjected/Slot.hpp"

namespace InjectedValues {

// The process's backend client: empty until setup stores the client it
// creates. Every backend operation of the framework reads it at each use.
velinjected::Slot<std::shared_ptr<supabase::SupabaseClient>>& supabaseClient();

}  // namespace InjectedValues
