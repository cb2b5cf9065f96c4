#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Supabase/PostgrestBuilder.hpp"
#include "Supabase/SupabaseClient.hpp"

namespace vc {

// The write and read builders of one backend table, for hosts that work
// with the backend client directly. The requirements (the `_` members)
// forward to the client's query builder; the operations forward to them
// unchanged.
class SupabaseFilterBuildable {
public:
    virtual ~SupabaseFilterBuildable() = default;

    virtual supabase::PostgrestFilterBuilder _insert(const nlohmann::json& values,
                                                     std::optional<supabase::PostgrestReturningOptions> returning,
                                                     std::optional<supabase::CountOption> count) const = 0;
    virtual supabase::PostgrestFilterBuilder _select(const std::string& columns, bool head,
                                                     std::optional<supabase::CountOption> count) const = 0;
    virtual supabase::PostgrestFilterBuilder _delete(supabase::PostgrestReturningOptions returning,
                                                     std::optional<supabase::CountOption> count) const = 0;
    virtual supabase::PostgrestFilterBuilder _upsert(const nlohmann::json& values,
                                                     std::optional<std::string> onConflict,
                                                     supabase::PostgrestReturningOptions returning,
                                                     std::optional<supabase::CountOption> count,
                                                     bool ignoreDuplicates) const = 0;

    // Encodes `values` (anything nlohmann can convert to JSON); the encoding's
    // failure is thrown.
    template <class Values>
    supabase::PostgrestFilterBuilder insert(const Values& values,
                                            std::optional<supabase::PostgrestReturningOptions> returning = std::nullopt,
                                            std::optional<supabase::CountOption> count = std::nullopt) const {
        return _insert(nlohmann::json(values), returning, count);
    }
    supabase::PostgrestFilterBuilder select(const std::string& columns = "*", bool head = false,
                                            std::optional<supabase::CountOption> count = std::nullopt) const {
        return _select(columns, head, count);
    }
    // `delete` is reserved in C++.
    supabase::PostgrestFilterBuilder delete_(
        supabase::PostgrestReturningOptions returning = supabase::PostgrestReturningOptions::representation,
        std::optional<supabase::CountOption> count = std::nullopt) const {
        return _delete(returning, count);
    }
    template <class Values>
    supabase::PostgrestFilterBuilder upsert(
        const Values& values, std::optional<std::string> onConflict = std::nullopt,
        supabase::PostgrestReturningOptions returning = supabase::PostgrestReturningOptions::representation,
        std::optional<supabase::CountOption> count = std::nullopt, bool ignoreDuplicates = false) const {
        return _upsert(nlohmann::json(values), std::move(onConflict), returning, count, ignoreDuplicates);
    }
};

// Where a host gets the builders of a backend table by name.
class SupabaseQueryBuildable {
public:
    virtual ~SupabaseQueryBuildable() = default;
    virtual std::unique_ptr<SupabaseFilterBuildable> _from(const std::string& table) const = 0;
};

// The backend client as a SupabaseQueryBuildable: `_from` is the client's
// own table selection (in the client's configured schema).
std::shared_ptr<SupabaseQueryBuildable> queryBuildable(std::shared_ptr<const supabase::SupabaseClient> client);

// The client's query builder of one table as a SupabaseFilterBuildable.
std::unique_ptr<SupabaseFilterBuildable> filterBuildable(supabase::PostgrestQueryBuilder builder);

}  // namespace vc
