#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Supabase/PostgrestBuilder.hpp"
#include "Supabase/ServiceContext.hpp"

namespace supabase {

// The REST interface (/rest/v1) for one database schema, sent as
// Accept-Profile on reads and Content-Profile on writes and calls.
class PostgrestClient {
public:
    PostgrestClient(std::shared_ptr<const ServiceContext> context, std::string schema);

    const std::string& schemaName() const { return schema_; }
    PostgrestClient schema(const std::string& name) const { return PostgrestClient(context_, name); }
    PostgrestQueryBuilder from(const std::string& table) const;
    // POST /rpc/<function> with the named arguments (an object; {} when none).
    PostgrestFilterBuilder rpc(const std::string& function,
                               const nlohmann::json& params = nlohmann::json::object()) const;

private:
    std::shared_ptr<const ServiceContext> context_;
    std::string schema_;
};

}  // namespace supabase
