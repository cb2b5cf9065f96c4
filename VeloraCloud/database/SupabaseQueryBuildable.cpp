/*
 * Adapts the Supabase client and its per-table query builders to two abstract interfaces, so that
 * a host can depend on those alone. A call to _from asks the client for a table's builder and
 * wraps it; the wrapper's members then pass their arguments on and return the resulting filter
 * builder. The adapters never call execute(), which is left to whoever holds that filter builder.
 */
#include "VeloraCloud/database/SupabaseQueryBuildable.hpp"

#include <utility>

namespace vc {

namespace {

class QueryBuilderAdapter final : public SupabaseFilterBuildable {
public:
    explicit QueryBuilderAdapter(supabase::PostgrestQueryBuilder builder) : builder_(std::move(builder)) {}

    supabase::PostgrestFilterBuilder _insert(const nlohmann::json& values,
                                             std::optional<supabase::PostgrestReturningOptions> returning,
                                             std::optional<supabase::CountOption> count) const override {
        return builder_.insert(values, returning, count);
    }
    supabase::PostgrestFilterBuilder _select(const std::string& columns, bool head,
                                             std::optional<supabase::CountOption> count) const override {
        return builder_.select(columns, head, count);
    }
    supabase::PostgrestFilterBuilder _delete(supabase::PostgrestReturningOptions returning,
                                             std::optional<supabase::CountOption> count) const override {
        return builder_.delete_(returning, count);
    }
    supabase::PostgrestFilterBuilder _upsert(const nlohmann::json& values, std::optional<std::string> onConflict,
                                             supabase::PostgrestReturningOptions returning,
                                             std::optional<supabase::CountOption> count,
                                             bool ignoreDuplicates) const override {
        // `onConflict` arrives by value and may own a string, so it is moved on.
        return builder_.upsert(values, std::move(onConflict), returning, count, ignoreDuplicates);
    }

private:
    supabase::PostgrestQueryBuilder builder_;
};

class ClientAdapter final : public SupabaseQueryBuildable {
public:
    explicit ClientAdapter(std::shared_ptr<const supabase::SupabaseClient> client) : client_(std::move(client)) {}

    std::unique_ptr<SupabaseFilterBuildable> _from(const std::string& table) const override {
        // Each call makes a new adapter, which the caller alone owns.
        return filterBuildable(client_->from(table));
    }

private:
    // Shared ownership keeps the client alive as long as this adapter, even after the caller drops
    // its own pointer.
    std::shared_ptr<const supabase::SupabaseClient> client_;
};

}  // namespace

// `client` must not be null: it is stored unchecked and first dereferenced in _from.
std::shared_ptr<SupabaseQueryBuildable> queryBuildable(std::shared_ptr<const supabase::SupabaseClient> client) {
    return std::make_shared<ClientAdapter>(std::move(client));
}

std::unique_ptr<SupabaseFilterBuildable> filterBuildable(supabase::PostgrestQueryBuilder builder) {
    return std::make_unique<QueryBuilderAdapter>(std::move(builder));
}

}  // namespace vc
