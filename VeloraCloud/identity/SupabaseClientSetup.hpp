#pragma once

#include <memory>
#include <string>

#include "Supabase/SupabaseClient.hpp"

namespace vc {

// Creates the process's backend client together with its auth-state listener.
class SupabaseClientSetup {
public:
    // The framework's client options: the REST interface addresses
    // "vel_user_core"; no extra headers, logger or realtime headers.
    static supabase::SupabaseClientOptions clientOptions();

    // A client for `supabaseBaseURL` with the framework's options, whose
    // auth-state listener is already running. The listener lives as long as
    // the client. Throws supabase::ConfigurationError for a base URL that is
    // not an http(s) URL or an empty key. Stores the client nowhere.
    static std::shared_ptr<supabase::SupabaseClient> setup(const std::string& supabaseBaseURL,
                                                           const std::string& supabaseKey);
    // The same with options of the caller's (for a transport or a clock).
    static std::shared_ptr<supabase::SupabaseClient> setup(const std::string& supabaseBaseURL,
                                                           const std::string& supabaseKey,
                                                           supabase::SupabaseClientOptions options);
};

}  // namespace vc
