/*
 * Checks query parameters in memory, with no server: they are parsed into a RestQuery, which then
 * filters, sorts or projects JSON rows. Expectations are mostly tables of cases, compared by row
 * id or by a single match result. Parameters that can't be parsed must raise an HttpFailure
 * carrying the status and code to answer with. A last test covers the address check that decides
 * whether a peer is local.
 */
#include "tools/devbackend/HttpSupport.hpp"
#include "tools/devbackend/RestQuery.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using devbackend::RestQuery;
using nlohmann::json;

// Row 2 has a null city, and row 4 has no age or active key at all, so the cases can show that a
// missing column behaves like null.
json people() {
    return json::array({
        {{"id", 1}, {"name", "Ann"}, {"age", 30}, {"city", "Oslo"}, {"active", true}},
        {{"id", 2}, {"name", "bob"}, {"age", 25}, {"city", nullptr}, {"active", false}},
        {{"id", 3}, {"name", "Cy, Jr."}, {"age", 41}, {"city", "Rome"}, {"active", true}},
        {{"id", 4}, {"name", "Dee"}, {"city", "Oslo"}},
    });
}

// Filters first and sorts afterwards. The multimap lets one column carry several filters, such as
// age with both gte.30 and lte.30, and a row must pass them all.
std::vector<int> idsFor(const std::multimap<std::string, std::string>& params) {
    auto query = RestQuery::parse(params);
    std::vector<json> rows;
    for (const auto& row : people()) {
        if (query.matches(row)) rows.push_back(row);
    }
    query.sort(rows);
    std::vector<int> ids;
    for (const auto& row : rows) ids.push_back(row["id"].get<int>());
    return ids;
}

TEST(RestQuery, FiltersAndOrderSelectTheExpectedRows) {
    struct Case {
        std::multimap<std::string, std::string> params;
        std::vector<int> ids;
    };
    // In the last case rows 1 and 4 tie on Oslo, so id.desc puts 4 before 1; Rome follows, and the
    // null city comes last because the order is ascending.
    const Case cases[] = {
        {{{"city", "eq.Oslo"}}, {1, 4}},
        {{{"city", "neq.Oslo"}}, {3}},  // null is neither equal nor unequal
        {{{"age", "gt.25"}}, {1, 3}},
        {{{"age", "gte.30"}, {"age", "lte.30"}}, {1}},
        {{{"age", "lt.30"}}, {2}},
        {{{"id", "in.(1,3,9)"}}, {1, 3}},
        {{{"name", "in.(\"Cy, Jr.\",Dee)"}}, {3, 4}},
        {{{"city", "is.null"}}, {2}},
        {{{"city", "not.is.null"}}, {1, 3, 4}},
        {{{"age", "is.null"}}, {4}},
        {{{"active", "is.true"}}, {1, 3}},
        {{{"active", "eq.false"}}, {2}},
        {{{"name", "like.*e*"}}, {4}},
        {{{"name", "ilike.B*"}}, {2}},
        {{{"city", "not.eq.Oslo"}}, {3}},
        {{{"order", "age.desc"}}, {4, 3, 1, 2}},  // nulls first when descending
        {{{"order", "age.asc"}}, {2, 1, 3, 4}},
        {{{"order", "age.desc.nullslast"}}, {3, 1, 2, 4}},
        {{{"order", "city.asc,id.desc"}}, {4, 1, 3, 2}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (auto& [k, v] : c.params) label += k + "=" + v + " ";
        EXPECT_EQ(idsFor(c.params), c.ids) << label;
    }
}

// Matches one row with a single column t. The pattern goes in unencoded, because parse takes
// parameters that are already URL-decoded.
bool likeMatches(const std::string& op, const std::string& pattern, const std::string& text) {
    return RestQuery::parse({{"t", op + "." + pattern}}).matches({{"t", text}});
}

TEST(RestQuery, LikeMatchesAsSqlDoes) {
    struct Case {
        std::string op, pattern, text;
        bool matches;
    };
    // Near misses carry the weight here: "a%ab" fails on "ab" because the a can't be used twice,
    // "%_%_%" needs at least two characters, and "mississippi" holds only two of the three "iss"
    // asked for. "%abc" on "abcabc" has to move past the first "abc" to reach the end.
    const Case cases[] = {
        {"like", "abc", "abc", true},        {"like", "ab", "abc", false},       {"like", "a_c", "abc", true},
        {"like", "_", "", false},            {"like", "", "", true},             {"like", "%", "", true},
        {"like", "a%", "abc", true},         {"like", "%c", "abc", true},        {"like", "%b%", "abc", true},
        {"like", "%d%", "abc", false},       {"like", "a%b%c", "aXbXc", true},   {"like", "%abc", "abcabc", true},
        {"like", "a%ab", "aab", true},       {"like", "a%ab", "ab", false},      {"like", "a*b*", "ab", true},
        {"like", "m%iss%iss%ppi", "mississippi", true}, {"like", "m%iss%iss%iss%", "mississippi", false},
        {"like", "%_%_%", "a", false},       {"like", "ABC", "abc", false},      {"ilike", "ABC", "abc", true},
        {"ilike", "%B_", "abc", true},       {"ilike", "%x", "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(likeMatches(c.op, c.pattern, c.text), c.matches) << c.text << " " << c.op << " " << c.pattern;
    }
}

TEST(RestQuery, LikeWithManyWildcardsEndsPromptly) {
    // Trying every split of the row between ten wildcards takes minutes.
    const std::string pattern = "%a%a%a%a%a%a%a%a%a%a%b";
    // The row has no b, so the pattern's last literal can't match and the matcher has to give up
    // on its own.
    const std::string row(40, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(likeMatches("like", pattern, row));
    EXPECT_FALSE(likeMatches("ilike", pattern, row));
    // Both calls share the one second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(RestQuery, SelectProjectsColumnsWithAliases) {
    // An alias stands before its column, so town:city reads city and writes town. The space after
    // the comma is ignored, and the ::text cast leaves age a number.
    auto query = RestQuery::parse({{"select", "id, town:city,age::text"}});
    auto row = people()[0];
    EXPECT_EQ(query.project(row), json({{"id", 1}, {"town", "Oslo"}, {"age", 30}}));
    EXPECT_EQ(RestQuery::parse({{"select", "*"}}).project(row), row);
}

TEST(RestQuery, UnreadableQueriesAreRefusedWithPgrst100) {
    // Among these are an operator without its dot, an unknown operator, a list without
    // parentheses, a negative limit, an or group, an embedded table and an unclosed quote.
    const std::multimap<std::string, std::string> bad[] = {
        {{"id", "eq5"}}, {{"id", "between.1.2"}}, {{"id", "in.1,2"}}, {{"id", "is.maybe"}},
        {{"limit", "-1"}}, {{"offset", "x"}}, {{"order", "id.sideways"}}, {{"or", "(id.eq.1)"}},
        {{"select", "id,items(name)"}}, {{"name", "in.(\"open)"}},
    };
    for (const auto& params : bad) {
        try {
            RestQuery::parse(params);
            // Reached only when parse returns normally. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << params.begin()->first << "=" << params.begin()->second << " was accepted";
        } catch (const devbackend::HttpFailure& failure) {
            EXPECT_EQ(failure.status, 400);
            EXPECT_EQ(failure.code, "PGRST100");
        }
    }
}

TEST(HttpSupport, OnlyLoopbackPeersCountAsLocal) {
    for (auto address : {"127.0.0.1", "127.0.0.2", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(devbackend::isLoopbackPeer(address)) << address;
    }
    for (auto address : {"10.0.0.1", "::ffff:10.0.0.1", "1127.0.0.1", "", "fe80::1"}) {
        EXPECT_FALSE(devbackend::isLoopbackPeer(address)) << address;
    }
}

}  // namespace
