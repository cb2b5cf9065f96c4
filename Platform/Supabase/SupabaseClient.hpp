#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Supabase/AuthClient.hpp"
#include "Supabase/PostgrestClient.hpp"
#include "Supabase/StorageClient.hpp"
#include "Supabase/SupabaseClientOptions.hpp"

namespace supabase {

// The backend client: auth, REST tables and procedures, storage, over one
// HttpTransport. REST and storage requests carry the signed-in session's
// access token (the key when signed out). Thread-safe; not copyable.
class SupabaseClient {
public:
    // `supabaseURL` is the project's http(s) base URL (a trailing slash or a
    // base path is fine); throws ConfigurationError for anything else or an
    // empty key.
    SupabaseClient(const std::string& supabaseURL, const std::string& supabaseKey, SupabaseClientOptions options = {});
    ~SupabaseClient();
    SupabaseClient(const SupabaseClient&) = delete;
    SupabaseClient& operator=(const SupabaseClient&) = delete;

    const std::string& supabaseURL() const { return baseURL_; }
    const SupabaseClientOptions& options() const { return options_; }

    AuthClient& auth() const { return *auth_; }
    // The REST interface of another schema than the options' one.
    PostgrestClient schema(const std::string& name) const;
    PostgrestQueryBuilder from(const std::string& table) const;
    PostgrestFilterBuilder rpc(const std::string& function,
                               const nlohmann::json& params = nlohmann::json::object()) const;
    const StorageClient& storage() const { return *storage_; }

private:
    std::string baseURL_;
    SupabaseClientOptions options_;
    std::shared_ptr<AuthClient> auth_;
    std::shared_ptr<const ServiceContext> rest_;
    std::unique_ptr<StorageClient> storage_;
};

}  // namespace supabase
