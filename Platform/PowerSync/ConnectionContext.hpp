#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "PowerSync/ParameterBinder.hpp"
#include "PowerSync/SqlCursor.hpp"
#include "PowerSync/SqlValue.hpp"
#include "PowerSync/SqliteError.hpp"

namespace powersync {

// Called once per result row; returning false stops the query early.
using RowVisitor = std::function<bool(const SqlCursor&)>;

// Running SQL on one connection: the database itself, or the connection a
// lock or transaction hands its body.
//
// One statement per call; text after the first statement other than
// whitespace and comments is rejected rather than silently ignored. A text
// that is only a comment prepares to nothing and runs as a no-op. The number
// of parameters must match the statement's placeholders.
class ConnectionContext {
public:
    virtual ~ConnectionContext() = default;

    // Runs a statement; returns the rows it inserted, updated or deleted
    // (0 for statements that change no rows, such as SELECT or DDL).
    virtual std::int64_t execute(const std::string& sql, const Parameters& parameters = {}) = 0;

    // Runs a query, calling `visitor` for each row in result order.
    virtual void query(const std::string& sql, const Parameters& parameters, const RowVisitor& visitor) = 0;

    // Runs one statement `runs` times, each run's parameters bound by `bind`
    // just before it, and returns the rows all runs changed. It does what
    // that many execute calls would do; a connection that can reuses one
    // prepared statement and binds without building parameter lists. The
    // first failing run ends the call with its error.
    virtual std::int64_t executeRuns(const std::string& sql, std::size_t runs, const RunBinder& bind);

    // Every row, each turned into a value by `mapper(const SqlCursor&)`.
    template <class Mapper>
    auto getAll(const std::string& sql, const Parameters& parameters, Mapper&& mapper)
        -> std::vector<std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>> {
        std::vector<std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>> rows;
        query(sql, parameters, [&](const SqlCursor& cursor) {
            rows.push_back(mapper(cursor));
            return true;
        });
        return rows;
    }
    template <class Mapper>
    auto getAll(const std::string& sql, Mapper&& mapper) {
        return getAll(sql, Parameters{}, std::forward<Mapper>(mapper));
    }

    // The first row, or none when the query gives no rows.
    template <class Mapper>
    auto getOptional(const std::string& sql, const Parameters& parameters, Mapper&& mapper)
        -> std::optional<std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>> {
        std::optional<std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>> row;
        query(sql, parameters, [&](const SqlCursor& cursor) {
            row.emplace(mapper(cursor));
            return false;
        });
        return row;
    }
    template <class Mapper>
    auto getOptional(const std::string& sql, Mapper&& mapper) {
        return getOptional(sql, Parameters{}, std::forward<Mapper>(mapper));
    }

    // The first row; throws SqliteError (code 12, "not found") when there is none.
    template <class Mapper>
    auto get(const std::string& sql, const Parameters& parameters, Mapper&& mapper) {
        auto row = getOptional(sql, parameters, std::forward<Mapper>(mapper));
        if (!row) throw SqliteError("Query returned no rows", 12);
        return std::move(*row);
    }
    template <class Mapper>
    auto get(const std::string& sql, Mapper&& mapper) {
        return get(sql, Parameters{}, std::forward<Mapper>(mapper));
    }
};

namespace detail {

// Collects what a binder is given into a parameter list, copying texts.
class CollectingBinder final : public ParameterBinder {
public:
    void bindNull() override { parameters.emplace_back(); }
    void bindInt64(std::int64_t value) override { parameters.emplace_back(value); }
    void bindDouble(double value) override { parameters.emplace_back(value); }
    void bindText(std::string_view text) override { parameters.emplace_back(text); }

    Parameters parameters;
};

}  // namespace detail

inline std::int64_t ConnectionContext::executeRuns(const std::string& sql, std::size_t runs, const RunBinder& bind) {
    std::int64_t changes = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        detail::CollectingBinder collected;
        bind(run, collected);
        changes += execute(sql, collected.parameters);
    }
    return changes;
}

}  // namespace powersync
