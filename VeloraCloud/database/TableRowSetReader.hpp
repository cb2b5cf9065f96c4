#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PowerSync/ConnectionContext.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VeloraCloud/database/Pagination.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

// "SELECT * FROM <table>", with " LIMIT <limit> OFFSET <offset>" for a page.
// The table name stands bare: it is the record type's own compile-time name,
// never outside input, and the text takes no parameters.
template <vccommon::DatabaseStorable T>
std::string tableRowSetQuery(const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) {
    std::string sql = "SELECT * FROM " + T::tableName();
    if (pagination) {
        sql += " LIMIT " + std::to_string(pagination->limit) + " OFFSET " + std::to_string(pagination->offset);
    }
    return sql;
}

// Reads the rows of T's table once: the whole table, one page of it, or what
// a query of the caller's own gives. Stateless; usable from several threads.
template <vccommon::DatabaseStorable T>
class TableRowSetReader {
public:
    // `sql` replaces the table query and then runs unchanged, without
    // parameters: it must be the caller's own text, never built from outside
    // input.
    explicit TableRowSetReader(std::shared_ptr<powersync::ConnectionContext> queries,
                               std::optional<std::string> sql = std::nullopt)
        : queries_(std::move(queries)), sql_(std::move(sql)) {}

    // The records in result order. A page (ignored with a query of the
    // caller's own) must have a non-negative offset and limit whose sum fits
    // 64 bits (else InvalidPaginationError); a limit of 0 yields no records
    // without running a query. Fails with the query's or a row's decoding error.
    std::vector<T> read(const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) const {
        if (sql_) {
            return readRows(*sql_, std::nullopt);
        }
        if (pagination) {
            validatePagination(*pagination);
            if (pagination->limit == 0) {
                return {};
            }
        }
        return readRows(tableRowSetQuery<T>(pagination),
                        pagination ? std::optional<std::int64_t>(pagination->limit) : std::nullopt);
    }

    // Each row of the whole table, decoded and handed to `visit` as an
    // rvalue, in result order, without collecting the records first. Fails
    // as read() does; rows before a failing one have been visited.
    template <class Visit>
    void forEach(Visit&& visit) const {
        RowDecoder<T> decode;
        queries_->query(sql_ ? *sql_ : tableRowSetQuery<T>(), {}, [&](const powersync::SqlCursor& cursor) {
            visit(decode(cursor));
            return true;
        });
    }

private:
    // Reads of one type's rows tend to give about as many as the read
    // before, so room for that many is made at once rather than moving the
    // records each time the list grows; room left mostly unused is given back.
    std::vector<T> readRows(const std::string& sql, std::optional<std::int64_t> limit) const {
        static std::atomic<std::size_t> lastRowCount{0};
        std::size_t expected = lastRowCount.load(std::memory_order_relaxed);
        if (limit) {
            expected = std::min(expected, static_cast<std::size_t>(*limit));
        }
        std::vector<T> rows;
        rows.reserve(expected);
        RowDecoder<T> decode;
        queries_->query(sql, {}, [&](const powersync::SqlCursor& cursor) {
            rows.push_back(decode(cursor));
            return true;
        });
        lastRowCount.store(rows.size(), std::memory_order_relaxed);
        if (rows.size() < rows.capacity() / 2) {
            rows.shrink_to_fit();
        }
        return rows;
    }

    std::shared_ptr<powersync::ConnectionContext> queries_;
    std::optional<std::string> sql_;
};

}  // namespace vc
