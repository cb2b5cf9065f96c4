/*
 * Keeps a flag in the standard user defaults, where a missing or non-boolean entry reads as false.
 */
#include "VelModels/FeatureFlags.hpp"

#include "Foundation/UserDefaults.hpp"

namespace velmodels::FeatureFlags {

bool StoredFlag::load() const {
    const auto stored = foundation::UserDefaults::standard().object(key_);
    // The type check comes first because get<bool>() throws on other JSON types.
    return stored && stored->is_boolean() && stored->get<bool>();
}

void StoredFlag::store(bool value) const { foundation::UserDefaults::standard().set(value, key_); }

}  // namespace velmodels::FeatureFlags
