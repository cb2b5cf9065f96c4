/*
 * Starts REST requests for one schema. A table name yields a query builder and a function call
 * yields a POST builder with its body already set; nothing is sent until the resulting filter
 * builder's execute() runs.
 */
#include "Supabase/PostgrestClient.hpp"

#include "Foundation/PercentEncoding.hpp"

namespace supabase {

PostgrestClient::PostgrestClient(std::shared_ptr<const ServiceContext> context, std::string schema)
    : context_(std::move(context)), schema_(std::move(schema)) {}

PostgrestQueryBuilder PostgrestClient::from(const std::string& table) const {
    return PostgrestQueryBuilder(context_, schema_, table);
}

PostgrestFilterBuilder PostgrestClient::rpc(const std::string& function, const nlohmann::json& params) const {
    PostgrestFilterBuilder call(context_, schema_, "POST", "rpc/" + foundation::percentEncode(function, foundation::PercentEncodingSet::pathSegment));
    // A JSON null becomes {} so that the call still carries an object; dump() alone would send the
    // text null.
    call.body_ = params.is_null() ? std::string("{}") : params.dump();
    return call;
}

}  // namespace supabase
