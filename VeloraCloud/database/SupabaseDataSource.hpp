#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Supabase/SupabaseClient.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VeloraCloud/database/Pagination.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// Reads rows of record types straight from the backend's REST interface: the
// table `T::tableName()` in the database schema `T::schema()`, decoded with
// the record type's own JSON keys. Read only: no remote write or watch.
class SupabaseDataSource {
public:
    using ClientLookup = std::function<std::shared_ptr<supabase::SupabaseClient>()>;

    // `client` is asked at every read; by default it reads the `supabaseClient`
    // slot, so the client that setup stores later is used.
    explicit SupabaseDataSource(ClientLookup client = {});

    // The whole table as the backend returns it, or the rows from the
    // page's offset through offset + limit - 1. Throws InternalError noClient
    // without a backend client (nothing is logged), InvalidPaginationError
    // for a page that cannot be asked for; a limit of 0 yields no rows
    // without a request. Backend and decoding errors pass through.
    template <vccommon::DatabaseStorable T>
    std::vector<T> read(const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) const {
        auto client = client_();
        if (!client) {
            throw InternalError::noClient();
        }
        if (pagination) {
            validatePagination(*pagination);
            if (pagination->limit == 0) {
                return {};
            }
        }
        auto query = client->schema(T::schema()).from(T::tableName()).select("*", false, std::nullopt);
        if (pagination) {
            query.range(pagination->offset, pagination->offset + pagination->limit - 1);
        }
        return query.execute().template decoded<std::vector<T>>();
    }

private:
    ClientLookup client_;
};

}  // namespace vc
