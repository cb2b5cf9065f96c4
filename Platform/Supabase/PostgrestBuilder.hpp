#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Supabase/PostgrestResponse.hpp"
#include "Supabase/ServiceContext.hpp"
#include "Foundation/URL.hpp"

namespace supabase {

// One REST request being built: filters, order and range narrow it, execute()
// sends it. Each call changes this builder and returns it for chaining.
class PostgrestFilterBuilder {
public:
    // column=eq.value; a string value is sent as it is, other JSON values as JSON text.
    PostgrestFilterBuilder& eq(const std::string& column, const nlohmann::json& value);
    // column=in.(a,b,...); values holding , . : ( ) " \ or spaces are quoted.
    PostgrestFilterBuilder& in(const std::string& column, const std::vector<nlohmann::json>& values);
    // Appends to the order: column.asc|desc.nullsfirst|nullslast.
    PostgrestFilterBuilder& order(const std::string& column, bool ascending = true, bool nullsFirst = false);
    // Rows `from` through `to`, both included, counted from 0.
    PostgrestFilterBuilder& range(std::int64_t from, std::int64_t to);

    // Throws PostgrestError on a refusal, DecodingError on a body that is not
    // JSON, TransportError when no answer came.
    PostgrestResponse execute() const;

private:
    friend class PostgrestQueryBuilder;
    friend class PostgrestClient;

    PostgrestFilterBuilder(std::shared_ptr<const ServiceContext> context, std::string schema, std::string method,
                           std::string path);

    std::shared_ptr<const ServiceContext> context_;
    std::string schema_;
    std::string method_;
    std::string path_;
    std::vector<foundation::URLQueryItem> query_;
    std::vector<std::string> prefer_;
    std::optional<std::string> body_;
};

// The requests on one table.
class PostgrestQueryBuilder {
public:
    PostgrestFilterBuilder select(const std::string& columns = "*", bool head = false,
                                  std::optional<CountOption> count = std::nullopt) const;
    PostgrestFilterBuilder insert(const nlohmann::json& values,
                                  std::optional<PostgrestReturningOptions> returning = std::nullopt,
                                  std::optional<CountOption> count = std::nullopt) const;
    PostgrestFilterBuilder upsert(const nlohmann::json& values, std::optional<std::string> onConflict = std::nullopt,
                                  PostgrestReturningOptions returning = PostgrestReturningOptions::representation,
                                  std::optional<CountOption> count = std::nullopt, bool ignoreDuplicates = false) const;
    // `delete` is reserved in C++.
    PostgrestFilterBuilder delete_(PostgrestReturningOptions returning = PostgrestReturningOptions::representation,
                                   std::optional<CountOption> count = std::nullopt) const;

private:
    friend class PostgrestClient;

    PostgrestQueryBuilder(std::shared_ptr<const ServiceContext> context, std::string schema, std::string table);

    PostgrestFilterBuilder builder(std::string method) const;

    std::shared_ptr<const ServiceContext> context_;
    std::string schema_;
    std::string table_;
};

}  // namespace supabase
