/*
 * Turns the parameters of a REST request into filters, sort terms, columns and paging, and applies
 * them to rows held as JSON. parse() builds the query; matches(), sort() and project() then read
 * it, and projection has to come last, since filters and sort terms may name columns that it
 * drops. Operands stay text until compare() reads them by the type of the stored value. idKeys()
 * only narrows which rows are worth loading, so matches() must still run on those. limit and
 * offset are parsed here but applied by the caller.
 */
#include "tools/devbackend/RestQuery.hpp"

#include "tools/devbackend/HttpSupport.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <string_view>

namespace devbackend {

namespace {

std::string trim(std::string s) {
    // std::isspace is undefined for negative values, which a plain char may hold for bytes of
    // UTF-8 text, hence the unsigned parameter.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    // base() is the position just after the last non-space, so only the tail goes. If the first
    // erase emptied the string, this one does nothing.
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and empty text gives one empty string, so the
// result has at least one element. It knows no quotes; parseList() does its own scan for those.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    return out;
}

// Never returns, so code after a call may rely on the condition just tested: parse() dereferences
// its operator lookup right after the check.
[[noreturn]] void badQuery(const std::string& message) { throw HttpFailure{400, "PGRST100", message}; }

std::int64_t parseCount(const std::string& name, const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars succeeds even if it stops early, so `end` is checked too: "10x" reads as 10 with
    // `end` at the x, and is refused. Empty text, a leading space or plus sign, negative numbers
    // and values beyond int64 fail as well, so limit and offset are never negative after parsing.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        badQuery("\"failed to parse " + name + " parameter (" + text + ")\"");
    }
    return value;
}

// "(a,b,\"c,d\")" → a, b, c,d
std::vector<std::string> parseList(const std::string& text) {
    // The size test has to come first: front() and back() need a non-empty string, and size() - 2
    // below would wrap round for a single character.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') badQuery("failed to parse in list (" + text + ")");
    std::vector<std::string> items;
    std::string current;
    // `quoted` says the scan is inside quotes now; `wasQuoted` remembers that the current item had
    // some, so that its spaces are kept, and is reset at each comma.
    bool quoted = false, wasQuoted = false;
    auto body = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character as it is, so an escaped quote
            // does not end the item.
            if (c == '\\' && i + 1 < body.size()) current += body[++i];
            else if (c == '"') quoted = false;
            else current += c;
        } else if (c == '"') {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            items.push_back(wasQuoted ? current : trim(current));
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    if (quoted) badQuery("unterminated quote in list (" + text + ")");
    // The last item has no comma after it, so it is pushed here. "()" gives no items, while "(a,)"
    // gives "a" and an empty string.
    if (!body.empty()) items.push_back(wasQuoted ? current : trim(current));
    return items;
}

// Three-way comparison that returns nullopt where there is no order: for null, or for a number or
// boolean whose operand does not read as one. The stored number 7 equals "7.0", but the stored
// string "7" does not, since strings compare byte by byte.
std::optional<int> compare(const nlohmann::json& value, const std::string& operand) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number()) {
        double number = 0;
        auto [end, ec] = std::from_chars(operand.data(), operand.data() + operand.size(), number);
        if (ec != std::errc() || end != operand.data() + operand.size()) return std::nullopt;
        double v = value.get<double>();
        return v < number ? -1 : (v > number ? 1 : 0);
    }
    if (value.is_boolean()) {
        bool b;
        if (operand == "true" || operand == "t") b = true;
        else if (operand == "false" || operand == "f") b = false;
        else return std::nullopt;
        // false counts as 0 and true as 1, so a stored false against "true" gives 0 - 1 = -1.
        return static_cast<int>(value.get<bool>()) - static_cast<int>(b);
    }
    // Arrays and objects take part through their compact JSON text.
    auto textValue = value.is_string() ? value.get<std::string>() : value.dump();
    int c = textValue.compare(operand);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isWildcard(char c) { return c == '%' || c == '*'; }

// Whether `piece` (literal bytes and "_") matches `text` at `at`.
bool pieceMatchesAt(std::string_view text, std::size_t at, std::string_view piece, bool fold) {
    // There is no bounds check here: the caller must ensure that at + piece.size() does not exceed
    // text.size().
    for (std::size_t i = 0; i < piece.size(); ++i) {
        char p = piece[i], t = text[at + i];
        bool same = p == '_' || (fold ? std::tolower(static_cast<unsigned char>(p)) ==
                                            std::tolower(static_cast<unsigned char>(t))
                                      : p == t);
        if (!same) return false;
    }
    return true;
}

// LIKE with "%" (or "*") for any run and "_" for any one byte. The pieces
// between wildcards must appear in order, the first at the start and the
// last at the end; taking each middle piece at its leftmost place leaves the
// most room for the rest, so one pass decides, in O(text × pattern) time
// however many wildcards there are.
bool likeMatch(std::string_view text, std::string_view pattern, bool fold) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is pushed too. n wildcards give n + 1
    // pieces, some perhaps empty: "%b%" gives "", "b" and "".
    for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || isWildcard(pattern[i])) {
            pieces.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    // No wildcard: the lengths must be equal, and testing that first keeps pieceMatchesAt() within
    // the text.
    if (pieces.size() == 1) return text.size() == pattern.size() && pieceMatchesAt(text, 0, pattern, fold);
    auto first = pieces.front(), last = pieces.back();
    // Keeps the first and last piece from overlapping: "ab%ba" needs four bytes, so "aba" fails
    // although it starts with "ab" and ends with "ba".
    if (text.size() < first.size() + last.size()) return false;
    if (!pieceMatchesAt(text, 0, first, fold)) return false;
    if (!pieceMatchesAt(text, text.size() - last.size(), last, fold)) return false;
    std::size_t at = first.size();
    const std::size_t end = text.size() - last.size();
    // For "a%b%c" on "axbxc", `at` starts at 1 and `end` is 4; "b" is found at 2 and `at` moves on
    // to 3. An empty piece, from two wildcards in a row, matches where it stands.
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        auto piece = pieces[k];
        while (at + piece.size() <= end && !pieceMatchesAt(text, at, piece, fold)) ++at;
        if (at + piece.size() > end) return false;
        at += piece.size();
    }
    return true;
}

// Groups mixed types for sorting: booleans, numbers, strings, then arrays and objects. sort()
// places nulls itself, so they do not get this far.
int typeRank(const nlohmann::json& v) {
    if (v.is_boolean()) return 0;
    if (v.is_number()) return 1;
    if (v.is_string()) return 2;
    return 3;
}

int orderCompare(const nlohmann::json& a, const nlohmann::json& b) {
    // Past this line both values have the same rank, so testing the type of `a` alone is enough.
    if (typeRank(a) != typeRank(b)) return typeRank(a) < typeRank(b) ? -1 : 1;
    if (a.is_number()) {
        double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_boolean()) return static_cast<int>(a.get<bool>()) - static_cast<int>(b.get<bool>());
    auto x = a.is_string() ? a.get<std::string>() : a.dump();
    auto y = b.is_string() ? b.get<std::string>() : b.dump();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Whether every stored "id" that `operand` equals has the operand itself as
// its key. Numbers compare by value ("07" equals 7, key "7"), and booleans
// also answer to "t" and "f"; those operands leave the rows to a scan.
bool isOwnKey(const std::string& operand) {
    const char* end = operand.data() + operand.size();
    double number = 0;
    auto [numberEnd, numberError] = std::from_chars(operand.data(), end, number);
    if (numberError == std::errc() && numberEnd == end) {
        std::int64_t integral = 0;
        auto [intEnd, intError] = std::from_chars(operand.data(), end, integral);
        // The round trip through to_string demands the plain spelling: "7" passes, while "07",
        // "7.0" and "1e1" are numbers whose text differs from the key.
        return intError == std::errc() && intEnd == end && std::to_string(integral) == operand;
    }
    return operand != "t" && operand != "f";
}

// A missing column reads as null, so filters and sort terms cannot tell it from a stored null. The
// result may refer into `row`, which must outlive it.
const nlohmann::json& columnOf(const nlohmann::json& row, const std::string& column) {
    static const nlohmann::json null;
    auto it = row.find(column);
    return it == row.end() ? null : *it;
}

}  // namespace

RestQuery RestQuery::parse(const std::multimap<std::string, std::string>& params) {
    // These have no effect on the query; without this list the last branch would take them for
    // filters on columns.
    static const std::set<std::string> ignored = {"on_conflict", "columns", "apikey"};
    RestQuery query;
    for (const auto& [name, value] : params) {
        if (ignored.count(name)) continue;
        if (name == "select") {
            for (auto item : split(value, ',')) {
                item = trim(item);
                if (item.empty()) continue;
                if (item.find('(') != std::string::npos) badQuery("embedded resources are not supported: " + item);
                if (item == "*") {
                    query.columns_.clear();
                    query.columns_.push_back({"*", "*"});
                    continue;
                }
                // The cast is cut off before the search for an alias, which would otherwise stop
                // at the "::" of "age::text". "n:age::text" becomes "n:age", then alias "n" and
                // name "age".
                if (auto cast = item.find("::"); cast != std::string::npos) item = item.substr(0, cast);
                Column column{item, item};
                if (auto colon = item.find(':'); colon != std::string::npos) {
                    column.alias = trim(item.substr(0, colon));
                    column.name = trim(item.substr(colon + 1));
                }
                query.columns_.push_back(column);
            }
            // A star anywhere means every column, which an empty list stands for, so columns named
            // beside it are dropped.
            if (std::any_of(query.columns_.begin(), query.columns_.end(), [](auto& c) { return c.name == "*"; })) {
                query.columns_.clear();
            }
        } else if (name == "order") {
            for (auto term : split(value, ',')) {
                auto parts = split(trim(term), '.');
                if (parts.empty() || parts[0].empty()) badQuery("failed to parse order (" + value + ")");
                OrderTerm order{parts[0]};
                bool nullsSet = false;
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    if (parts[i] == "asc") order.descending = false;
                    else if (parts[i] == "desc") order.descending = true;
                    else if (parts[i] == "nullsfirst") order.nullsFirst = nullsSet = true;
                    else if (parts[i] == "nullslast") { order.nullsFirst = false; nullsSet = true; }
                    else badQuery("failed to parse order (" + value + ")");
                }
                // PostgreSQL puts nulls last ascending and first descending.
                if (!nullsSet) order.nullsFirst = order.descending;
                query.order_.push_back(order);
            }
        } else if (name == "limit") {
            query.limit = parseCount(name, value);
        } else if (name == "offset") {
            query.offset = parseCount(name, value);
        } else if (name == "or" || name == "and" || name == "not.or" || name == "not.and") {
            badQuery("logical filter trees are not supported");
        } else {
            // Whatever name is left is taken as a column, and an unknown one is not refused. A
            // column may have several filters, such as age=gte.18 and age=lt.65, and all must
            // hold.
            Filter filter{name, Op::eq, false, {}, {}};
            std::string rest = value;
            if (rest.rfind("not.", 0) == 0) {
                filter.negated = true;
                rest = rest.substr(4);
            }
            // Only the first dot separates, so the operand may contain more: "not.eq.a.b" is a
            // negated eq with the operand "a.b".
            auto dot = rest.find('.');
            if (dot == std::string::npos) badQuery("\"failed to parse filter (" + value + ")\" (line 1, column 1)");
            static const std::map<std::string, Op> ops = {{"eq", Op::eq},   {"neq", Op::neq}, {"gt", Op::gt},
                                                          {"gte", Op::gte}, {"lt", Op::lt},   {"lte", Op::lte},
                                                          {"like", Op::like}, {"ilike", Op::ilike},
                                                          {"is", Op::is},   {"in", Op::in}};
            auto op = ops.find(rest.substr(0, dot));
            if (op == ops.end()) badQuery("\"failed to parse filter (" + value + ")\" (line 1, column 1)");
            filter.op = op->second;
            filter.operand = rest.substr(dot + 1);
            if (filter.op == Op::in) filter.list = parseList(filter.operand);
            if (filter.op == Op::is) {
                static const std::set<std::string> allowed = {"null", "true", "false", "unknown", "not_null"};
                if (!allowed.count(filter.operand)) badQuery("\"failed to parse filter (" + value + ")\"");
            }
            query.filters_.push_back(std::move(filter));
        }
    }
    return query;
}

bool RestQuery::test(const Filter& filter, const nlohmann::json& value) {
    switch (filter.op) {
    case Op::is:
        if (filter.operand == "null" || filter.operand == "unknown") return value.is_null();
        if (filter.operand == "not_null") return !value.is_null();
        return value.is_boolean() && value.get<bool>() == (filter.operand == "true");
    case Op::in:
        // An empty optional never equals 0, so null matches no item; an empty list matches no
        // value.
        return std::any_of(filter.list.begin(), filter.list.end(),
                           [&](const std::string& item) { return compare(value, item) == 0; });
    case Op::like:
    case Op::ilike:
        return value.is_string() && likeMatch(value.get<std::string>(), filter.operand, filter.op == Op::ilike);
    default: break;
    }
    auto c = compare(value, filter.operand);
    // No order means no match for all six comparisons, neq included, so "neq.5" does not find
    // nulls.
    if (!c) return false;
    switch (filter.op) {
    case Op::eq: return *c == 0;
    case Op::neq: return *c != 0;
    case Op::gt: return *c > 0;
    case Op::gte: return *c >= 0;
    case Op::lt: return *c < 0;
    case Op::lte: return *c <= 0;
    default: return false;
    }
}

bool RestQuery::matches(const nlohmann::json& row) const {
    for (const auto& filter : filters_) {
        const auto& value = columnOf(row, filter.column);
        bool result = test(filter, value);
        // As in SQL, a comparison with null is unknown either way.
        if (filter.negated) result = !result && (!value.is_null() || filter.op == Op::is);
        if (!result) return false;
    }
    return true;
}

void RestQuery::sort(std::vector<nlohmann::json>& rows) const {
    if (order_.empty()) return;
    // Rows equal in every term must compare false both ways, as the sort needs a strict order;
    // being stable, it then leaves them in the order they came.
    std::stable_sort(rows.begin(), rows.end(), [&](const nlohmann::json& a, const nlohmann::json& b) {
        for (const auto& term : order_) {
            const auto& x = columnOf(a, term.column);
            const auto& y = columnOf(b, term.column);
            // Nulls are placed by nullsFirst alone, whatever the direction. With nullsFirst false
            // and x null, true == false gives false, so y goes first.
            if (x.is_null() || y.is_null()) {
                if (x.is_null() && y.is_null()) continue;
                return x.is_null() == term.nullsFirst;
            }
            int c = orderCompare(x, y);
            if (c != 0) return term.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

std::optional<std::vector<std::string>> RestQuery::idKeys() const {
    for (const auto& filter : filters_) {
        // A negated filter names rows to leave out, so it pins nothing down. All filters must
        // hold, so the first usable one is enough.
        if (filter.column != "id" || filter.negated) continue;
        std::vector<std::string> keys;
        if (filter.op == Op::eq) keys.push_back(filter.operand);
        else if (filter.op == Op::in) keys = filter.list;
        else continue;
        // One operand that is not its own key, such as "7.0", would make a key lookup miss rows,
        // so the whole filter is passed over. An empty list passes and returns no keys, which
        // means that no row can match, unlike nullopt.
        if (std::all_of(keys.begin(), keys.end(), isOwnKey)) return keys;
    }
    return std::nullopt;
}

nlohmann::json RestQuery::project(const nlohmann::json& row) const {
    if (columns_.empty()) return row;
    nlohmann::json out = nlohmann::json::object();
    // A column the row lacks comes out as null rather than being left out. With "n:name", the row
    // {"name":"x"} becomes {"n":"x"}.
    for (const auto& column : columns_) out[column.alias] = columnOf(row, column.name);
    return out;
}

}  // namespace devbackend
