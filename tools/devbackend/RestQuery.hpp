#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devbackend {

// The read part of a REST query string: columns, filters, order and paging.
// parse() throws HttpFailure (PGRST100) for what it cannot read.
class RestQuery {
public:
    static RestQuery parse(const std::multimap<std::string, std::string>& params);

    bool matches(const nlohmann::json& row) const;
    void sort(std::vector<nlohmann::json>& rows) const;
    nlohmann::json project(const nlohmann::json& row) const;
    // The "id" keys (RowStore::keyOf) outside which no row can match, when a
    // filter on "id" pins them down; none when any row might.
    std::optional<std::vector<std::string>> idKeys() const;

    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;

private:
    enum class Op { eq, neq, gt, gte, lt, lte, like, ilike, is, in };
    struct Filter {
        std::string column;
        Op op;
        bool negated = false;
        std::string operand;
        std::vector<std::string> list;
    };
    struct OrderTerm {
        std::string column;
        bool descending = false;
        bool nullsFirst = false;
    };
    struct Column {
        std::string name;
        std::string alias;
    };

    static bool test(const Filter& filter, const nlohmann::json& value);

    std::vector<Filter> filters_;
    std::vector<OrderTerm> order_;
    std::vector<Column> columns_;  // empty: every column
};

}  // namespace devbackend
