/*
 * Turns chained calls into one REST request. PostgrestQueryBuilder picks the method and seeds the
 * query items, preferences and body; the PostgrestFilterBuilder it returns collects filters, order
 * and range in query_. Nothing is sent until execute(), which assembles URL and headers from that
 * state, throws on a refusal and otherwise parses the answer. execute() changes no state, so
 * calling it again sends the same request again.
 */
#include "Supabase/PostgrestBuilder.hpp"

#include <algorithm>

#include "Foundation/PercentEncoding.hpp"
#include "Supabase/JsonText.hpp"
#include "Supabase/PostgrestError.hpp"

namespace supabase {

namespace {

// Strings are taken raw because dump() would wrap them in quotes: "abc" must become eq.abc.
std::string filterText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "null";
    return value.dump();
}

std::string inListItem(const nlohmann::json& value) {
    std::string text = filterText(value);
    bool needsQuotes = text.empty() || text.find_first_of(",.:()\"\\ \t") != std::string::npos;
    if (!needsQuotes) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Quotes and backslashes inside the item are escaped, so they do not end it early.
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

const char* countName(CountOption count) {
    switch (count) {
        case CountOption::exact: return "exact";
        case CountOption::planned: return "planned";
        case CountOption::estimated: return "estimated";
    }
    return "exact";
}

const char* returningName(PostgrestReturningOptions returning) {
    return returning == PostgrestReturningOptions::representation ? "return=representation" : "return=minimal";
}

// Drops whitespace outside double quotes, as "id, name" and "id,name" mean the same.
std::string cleanedColumns(const std::string& columns) {
    std::string out;
    bool quoted = false;
    for (char c : columns) {
        // The quote is copied as well as toggling the state: id, "first name" comes out as
        // id,"first name".
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) continue;
        out.push_back(c);
    }
    return out;
}

std::optional<std::int64_t> totalFromContentRange(const std::optional<std::string>& contentRange) {
    if (!contentRange) return std::nullopt;
    auto slash = contentRange->rfind('/');
    if (slash == std::string::npos || slash + 1 >= contentRange->size() || (*contentRange)[slash + 1] == '*') {
        return std::nullopt;
    }
    // stoll throws on text that is no number or is out of range; a bad total then only leaves the
    // count empty instead of failing a successful answer.
    try {
        return std::stoll(contentRange->substr(slash + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

PostgrestFilterBuilder::PostgrestFilterBuilder(std::shared_ptr<const ServiceContext> context, std::string schema,
                                               std::string method, std::string path)
    : context_(std::move(context)), schema_(std::move(schema)), method_(std::move(method)), path_(std::move(path)) {}

// Each call adds a further item, even for the same column. Unlike in(), the value is not quoted,
// as there is no list to delimit.
PostgrestFilterBuilder& PostgrestFilterBuilder::eq(const std::string& column, const nlohmann::json& value) {
    query_.push_back({column, "eq." + filterText(value)});
    return *this;
}

PostgrestFilterBuilder& PostgrestFilterBuilder::in(const std::string& column, const std::vector<nlohmann::json>& values) {
    std::string list;
    for (const auto& value : values) {
        if (!list.empty()) list.push_back(',');
        list += inListItem(value);
    }
    // No values give in.(), an empty list; the filter is still sent.
    query_.push_back({column, "in.(" + list + ")"});
    return *this;
}

PostgrestFilterBuilder& PostgrestFilterBuilder::order(const std::string& column, bool ascending, bool nullsFirst) {
    std::string term = column + (ascending ? ".asc" : ".desc") + (nullsFirst ? ".nullsfirst" : ".nullslast");
    // Later calls extend the one order item, so the first column stays the main sort key: a
    // ascending, then b descending, both with nulls last, gives a.asc.nullslast,b.desc.nullslast.
    auto existing = std::find_if(query_.begin(), query_.end(), [](const auto& item) { return item.name == "order"; });
    if (existing != query_.end()) {
        *existing->value += "," + term;
    } else {
        query_.push_back({"order", term});
    }
    return *this;
}

PostgrestFilterBuilder& PostgrestFilterBuilder::range(std::int64_t from, std::int64_t to) {
    // A second range replaces the first rather than adding conflicting items.
    std::erase_if(query_, [](const auto& item) { return item.name == "offset" || item.name == "limit"; });
    query_.push_back({"offset", std::to_string(from)});
    // Both ends are inclusive: range(10, 19) sends offset 10 and limit 10. When `to` lies before
    // `from`, as in range(5, 2), the result of -2 is raised to 0.
    query_.push_back({"limit", std::to_string(std::max<std::int64_t>(0, to - from + 1))});
    return *this;
}

PostgrestResponse PostgrestFilterBuilder::execute() const {
    HttpRequest request;
    request.method = method_;
    request.url = context_->url(path_);
    if (!query_.empty()) {
        request.url += "?" + foundation::encodeQueryItems(query_);
    }
    bool reads = method_ == "GET" || method_ == "HEAD";
    // The schema travels in a header whose name depends on the direction: Accept-Profile for
    // reads, Content-Profile for writes.
    request.headers.emplace_back(reads ? "Accept-Profile" : "Content-Profile", schema_);
    request.headers.emplace_back("Accept", "application/json");
    if (body_) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = *body_;
    }
    // Preferences share one header, joined by commas, such as return=minimal,count=exact.
    if (!prefer_.empty()) {
        std::string prefer;
        for (const auto& item : prefer_) {
            prefer += (prefer.empty() ? "" : ",") + item;
        }
        request.headers.emplace_back("Prefer", prefer);
    }
    HttpResponse response = context_->send(std::move(request));
    // Anything outside 2xx is thrown, redirects included, since the transport does not follow
    // them.
    if (response.status < 200 || response.status >= 300) {
        PostgrestError error = postgrestErrorFromResponse(response);
        context_->log(SupabaseLogLevel::warning, "rest refused: " + error.description());
        throw error;
    }
    PostgrestResponse result;
    result.status = response.status;
    result.count = totalFromContentRange(response.header("Content-Range"));
    // HEAD answers and writes with return=minimal may have no body; parsing the empty text would
    // throw DecodingError.
    if (!response.body.empty()) {
        result.value = answerJson(response.body, "REST response");
    }
    // Moved last, because the count above is read from these headers.
    result.headers = std::move(response.headers);
    return result;
}

PostgrestQueryBuilder::PostgrestQueryBuilder(std::shared_ptr<const ServiceContext> context, std::string schema,
                                             std::string table)
    : context_(std::move(context)), schema_(std::move(schema)), table_(std::move(table)) {}

// Every operation starts here with a fresh builder, so queries made from one table object share
// only the context. The table name is encoded as a single path segment.
PostgrestFilterBuilder PostgrestQueryBuilder::builder(std::string method) const {
    return PostgrestFilterBuilder(context_, schema_, std::move(method),
                                  foundation::percentEncode(table_, foundation::PercentEncodingSet::pathSegment));
}

// With `head` and a count, the caller gets the total without rows; execute() takes it from
// Content-Range.
PostgrestFilterBuilder PostgrestQueryBuilder::select(const std::string& columns, bool head,
                                                     std::optional<CountOption> count) const {
    auto query = builder(head ? "HEAD" : "GET");
    query.query_.push_back({"select", cleanedColumns(columns)});
    if (count) query.prefer_.push_back(std::string("count=") + countName(*count));
    return query;
}

PostgrestFilterBuilder PostgrestQueryBuilder::insert(const nlohmann::json& values,
                                                     std::optional<PostgrestReturningOptions> returning,
                                                     std::optional<CountOption> count) const {
    auto query = builder("POST");
    // dump() throws on strings that are not valid UTF-8, so such values fail here, before
    // execute().
    query.body_ = values.dump();
    // Without `returning`, no return preference is sent and the server's default applies.
    if (returning) query.prefer_.push_back(returningName(*returning));
    if (count) query.prefer_.push_back(std::string("count=") + countName(*count));
    return query;
}

PostgrestFilterBuilder PostgrestQueryBuilder::upsert(const nlohmann::json& values, std::optional<std::string> onConflict,
                                                     PostgrestReturningOptions returning,
                                                     std::optional<CountOption> count, bool ignoreDuplicates) const {
    auto query = builder("POST");
    query.body_ = values.dump();
    // Tells the server what to do with a row that already exists: leave it as it is, or update it
    // with the new values.
    query.prefer_.push_back(ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    query.prefer_.push_back(returningName(returning));
    if (count) query.prefer_.push_back(std::string("count=") + countName(*count));
    if (onConflict) query.query_.push_back({"on_conflict", *onConflict});
    return query;
}

// Has no row condition of its own: chain eq() or in() before execute(), or the request addresses
// the whole table. The underscore is there because delete is a keyword.
PostgrestFilterBuilder PostgrestQueryBuilder::delete_(PostgrestReturningOptions returning,
                                                      std::optional<CountOption> count) const {
    auto query = builder("DELETE");
    query.prefer_.push_back(returningName(returning));
    if (count) query.prefer_.push_back(std::string("count=") + countName(*count));
    return query;
}

}  // namespace supabase
