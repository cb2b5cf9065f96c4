#pragma once

#include <string>

namespace supabase {

// OAuth providers this client signs in with.
enum class Provider { apple, google };

inline std::string providerName(Provider provider) {
    switch (provider) {
        case Provider::apple: return "apple";
        case Provider::google: return "google";
    }
    return "unknown";
}

}  // namespace supabase
