/*
 * Serves tables and two functions over HTTP in the manner of PostgREST. The handlers registered at
 * the end resolve the caller from the bearer token, parse the request and do their work inside a
 * database transaction. For tables, a RowPolicy built per request decides which rows the caller
 * may reach and which it may leave behind: reads, updates and deletes go through reachableRows(),
 * while inserts check row by row. Failures are thrown as HttpFailure, so a write that fails on any
 * row never gets to its commit or its answer.
 */
#include "tools/devbackend/RestRoutes.hpp"

#include "tools/devbackend/Accounts.hpp"
#include "tools/devbackend/RestQuery.hpp"
#include "tools/devbackend/RowStore.hpp"

#include "Foundation/ExactInteger.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace devbackend {

namespace {

// Collects the items of all Prefer headers into one set, so it makes no difference whether a
// client sends "return=representation, count=exact" in one header or in two.
std::set<std::string> preferences(const httplib::Request& req) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < req.get_header_value_count("Prefer"); ++i) {
        auto header = req.get_header_value("Prefer", i);
        std::size_t start = 0;
        // `start` may equal the size after a trailing comma; find() then gives npos, the item is
        // empty and the loop ends.
        while (start <= header.size()) {
            auto end = header.find(',', start);
            auto item = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
            item.erase(0, item.find_first_not_of(' '));
            // For an item of spaces alone, the line above has emptied it; find_last_not_of() then
            // gives npos, npos + 1 wraps to 0, and erase(0) on an empty string is allowed.
            item.erase(item.find_last_not_of(' ') + 1);
            if (!item.empty()) out.insert(item);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return out;
}

// Reads and writes name their schema in different headers, so `write` must fit the method. Without
// the header the schema is "public".
std::string requestedSchema(const httplib::Request& req, bool write) {
    auto schema = req.get_header_value(write ? "Content-Profile" : "Accept-Profile");
    return schema.empty() ? "public" : schema;
}

// Accepts a schema that is listed in the settings or that already has tables, and otherwise
// answers 406. The message lists only the schemas from the settings.
void requireSchema(Context& ctx, Database::Transaction& tx, const std::string& schema) {
    const auto& exposed = ctx.settings.exposedSchemas;
    if (std::find(exposed.begin(), exposed.end(), schema) != exposed.end()) return;
    if (RowStore::schemaHasTables(tx, schema)) return;
    std::string list;
    for (const auto& s : exposed) list += (list.empty() ? "" : ", ") + s;
    throw HttpFailure{406, "PGRST106", "The schema must be one of the following: " + list};
}

void requireTable(Database::Transaction& tx, const std::string& schema, const std::string& table) {
    if (!RowStore::tableExists(tx, schema, table)) {
        throw HttpFailure{404, "PGRST205", "Could not find the table '" + schema + "." + table + "' in the schema cache"};
    }
}

// PostgREST's view of the bearer: absent or the API key means the anonymous
// role; anything else must be a valid signed token.
std::optional<Caller> restCaller(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto token = bearerToken(req);
    // The API key itself is compared before any verification, so it need not pass as a user token.
    if (!token || *token == ctx.settings.anonKey) return std::nullopt;
    jwt::Verdict verdict;
    auto caller = Accounts::verifyUserToken(ctx, *token, verdict);
    if (caller) return caller;
    // The token verified but yielded no caller, so the request goes on as the anonymous role
    // instead of failing.
    if (verdict == jwt::Verdict::valid) return std::nullopt;
    if (verdict == jwt::Verdict::expired) {
        // The header is set on the response itself, as the failure thrown next is given just a
        // status, a code and a message.
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT expired\"");
        throw HttpFailure{401, "PGRST303", "JWT expired"};
    }
    res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT invalid\"");
    throw HttpFailure{401, "PGRST301", verdict == jwt::Verdict::badSignature ? "JWT invalid" : "Expected 3 parts in JWT"};
}

// The row-level policy `owner = auth.uid()` of a user-owned table, for the
// rows a request may see (reads, updates, deletes, the row an upsert would
// merge into) and the rows it may leave behind. The anonymous role has no
// policy on such tables. Other tables are open to every caller.
class RowPolicy {
public:
    RowPolicy(const Context& ctx, const std::string& schema, const std::string& table,
              const std::optional<Caller>& caller)
        : table_(table), caller_(caller) {
        const auto& owned = ctx.settings.userOwnedTables;
        // Settings name owned tables as "schema.table" and map them to the column that holds the
        // owner. For a table not listed, ownerColumn_ stays empty and every check below lets the
        // row pass.
        if (auto it = owned.find(schema + "." + table); it != owned.end()) ownerColumn_ = it->second;
    }

    bool owned() const { return ownerColumn_.has_value(); }
    bool visible(const nlohmann::json& row) const { return !owned() || ownedByCaller(row); }
    // Nothing at all is visible: the anonymous role on a user-owned table.
    bool hidesEverything() const { return owned() && !caller_; }

    // Serves two purposes: it tests a row about to be written, and, in an upsert, the stored row
    // that would be merged into. On an owned table a row without the owner column fails too.
    void checkNewRow(const nlohmann::json& row) const {
        if (visible(row)) return;
        // PostgREST answers 401 for the anonymous role, 403 for a signed-in one.
        throw HttpFailure{caller_ ? 403 : 401, "42501",
                          "new row violates row-level security policy for table \"" + table_ + "\""};
    }

    // The rows a request may reach, as far as SQLite's indexes narrow them:
    // the caller's own, and those with the ids the filters name.
    RowSelection selection(const RestQuery& query) const {
        RowSelection selection;
        // idKeys() may give nullopt, which leaves the ids open. The selection is a way to load
        // less and not the final word: reachableRows() tests each loaded row again.
        selection.keys = query.idKeys();
        if (owned() && caller_) {
            selection.ownerColumn = ownerColumn_;
            selection.owner = caller_->userId;
        }
        return selection;
    }

    // Rows of a user-owned table reference their user, so none may be
    // written for a user who no longer exists, whichever route writes it.
    void checkOwnerExists(Database::Transaction& tx) {
        // A RowPolicy lives for one request, so the user is looked up at most once, however many
        // rows are written. Tables without an owner skip the lookup.
        if (!owned() || !caller_ || ownerChecked_) return;
        Accounts::requireUser(tx, caller_->userId);
        ownerChecked_ = true;
    }

private:
    // Dereferences ownerColumn_, so it may be called only when owned() holds, as visible()
    // ensures. An owner that is missing or not a string belongs to nobody.
    bool ownedByCaller(const nlohmann::json& row) const {
        if (!caller_) return false;
        auto owner = row.find(*ownerColumn_);
        return owner != row.end() && owner->is_string() && owner->get<std::string>() == caller_->userId;
    }

    std::string table_;
    std::optional<Caller> caller_;
    std::optional<std::string> ownerColumn_;
    bool ownerChecked_ = false;
};

// The rows of a request's table that it may reach and its filters match, in
// insertion order.
std::vector<StoredRow> reachableRows(Database::Transaction& tx, const std::string& schema, const std::string& table,
                                     const RestQuery& query, const RowPolicy& policy) {
    // Returns before the query, because selection() sets no owner without a caller and would load
    // rows only to drop them all.
    if (policy.hidesEverything()) return {};
    auto rows = RowStore::select(tx, schema, table, policy.selection(query));
    // Both tests are needed: visible() enforces ownership, and matches() applies the filters that
    // the selection does not cover, such as those on columns other than "id".
    std::erase_if(rows, [&](const StoredRow& row) { return !policy.visible(row.data) || !query.matches(row.data); });
    return rows;
}

struct Window {
    std::int64_t start = 0;
    std::optional<std::int64_t> end;  // inclusive
};

// Combines the Range header with offset and limit. The offset counts from the start of the range,
// and the nearer end wins: "10-19" with offset 5 and limit 3 starts at 15 and ends at min(19, 17)
// = 17.
Window requestedWindow(const httplib::Request& req, const RestQuery& query) {
    Window window;
    auto range = req.get_header_value("Range");
    if (!range.empty()) {
        auto dash = range.find('-');
        std::int64_t from = 0, to = 0;
        // A dash in first place would leave no start, so "-5" is refused with 416, as is a value
        // without a dash.
        bool ok = dash != std::string::npos && dash > 0;
        if (ok) {
            auto [p, ec] = std::from_chars(range.data(), range.data() + dash, from);
            ok = ec == std::errc() && p == range.data() + dash;
        }
        // Nothing after the dash, as in "5-", leaves the end open. "9-5" fails, since the end may
        // not lie before the start.
        if (ok && dash + 1 < range.size()) {
            auto [p, ec] = std::from_chars(range.data() + dash + 1, range.data() + range.size(), to);
            ok = ec == std::errc() && p == range.data() + range.size() && to >= from;
            if (ok) window.end = to;
        }
        if (!ok) throw HttpFailure{416, "PGRST103", "Requested range not satisfiable"};
        window.start = from;
    }
    // The header and both parameters may each be as large as an int64 gets.
    // A first row past that range is past every row; a last row past it is
    // no bound at all.
    if (query.offset) {
        auto start = foundation::checkedSum(window.start, *query.offset);
        if (!start) throw HttpFailure{416, "PGRST103", "Requested range not satisfiable"};
        window.start = *start;
    }
    if (query.limit) {
        // `end` is inclusive, hence the - 1: start 0 and limit 10 end at 9. Limit 0 ends one
        // before the start, which makes the window empty. parse() refuses negative limits, so the
        // subtraction cannot overflow.
        auto end = foundation::checkedSum(window.start, *query.limit - 1).value_or(std::numeric_limits<std::int64_t>::max());
        window.end = window.end ? std::min(*window.end, end) : end;
    }
    return window;
}

// Returns every matching row, sorted but neither paged nor projected, since read() needs the full
// number for its total.
std::vector<nlohmann::json> selectRows(Database::Transaction& tx, const std::string& schema, const std::string& table,
                                       const RestQuery& query, const RowPolicy& policy) {
    std::vector<nlohmann::json> rows;
    for (auto& row : reachableRows(tx, schema, table, query, policy)) rows.push_back(std::move(row.data));
    query.sort(rows);
    return rows;
}

void read(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::string& table) {
    // Comes before the query is parsed, so a bad token is answered ahead of a bad filter.
    auto caller = restCaller(ctx, req, res);
    auto query = RestQuery::parse(req.params);
    auto schema = requestedSchema(req, false);
    auto prefer = preferences(req);
    // All three ways of counting give the same exact number here, as the rows are loaded anyway.
    bool counting = prefer.count("count=exact") || prefer.count("count=planned") || prefer.count("count=estimated");

    std::vector<nlohmann::json> rows;
    {
        Database::Transaction tx(ctx.db);
        requireSchema(ctx, tx, schema);
        requireTable(tx, schema, table);
        rows = selectRows(tx, schema, table, query, RowPolicy(ctx, schema, table, caller));
    }
    auto total = static_cast<std::int64_t>(rows.size());
    auto window = requestedWindow(req, query);
    // Only a counted request fails for starting past the end; an uncounted one gets an empty
    // array. A start of 0 is fine even on an empty table.
    if (counting && window.start > 0 && window.start >= total) {
        res.set_header("Content-Range", "*/" + std::to_string(total));
        throw HttpFailure{416, "PGRST103", "Requested range not satisfiable"};
    }
    auto body = nlohmann::json::array();
    // With no rows total - 1 is -1, so the loop below does not run. It also keeps `last` within
    // the vector when the window reaches further.
    auto last = window.end ? std::min(*window.end, total - 1) : total - 1;
    for (auto i = window.start; i <= last; ++i) body.push_back(query.project(rows[static_cast<std::size_t>(i)]));
    auto totalText = counting ? std::to_string(total) : std::string("*");
    res.set_header("Content-Range", body.empty() ? "*/" + totalText
                                                 : std::to_string(window.start) + "-" + std::to_string(last) + "/" + totalText);
    // 206 tells a client that asked for a count that the page is not everything: 10 of 25 rows
    // give 206, 25 of 25 give 200.
    int status = counting && static_cast<std::int64_t>(body.size()) < total ? 206 : 200;
    if (req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos) {
        // The page is what counts here, not the total: limit=1 on many matches gives one object.
        // The answer is then 200 even where an array would have been 206.
        if (body.size() != 1) {
            throw HttpFailure{406, "PGRST116", "JSON object requested, multiple (or no) rows returned"};
        }
        sendJson(res, 200, body[0]);
        return;
    }
    sendJson(res, status, body);
}

// Sends the touched rows, projected by the request's select, only if the client asked for a
// representation; otherwise just a status without a body.
void writeAnswer(httplib::Response& res, const std::set<std::string>& prefer, const RestQuery& query,
                 const std::vector<nlohmann::json>& touched, int plainStatus, int representationStatus) {
    if (!prefer.count("return=representation")) {
        res.status = plainStatus;
        return;
    }
    auto body = nlohmann::json::array();
    for (const auto& row : touched) body.push_back(query.project(row));
    sendJson(res, representationStatus, body);
}

// Inserts one object or an array of them in a single transaction. With a resolution preference, a
// row whose "id" is already stored is merged or skipped instead. One refused row throws before the
// commit, so it stops the whole batch.
void insert(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::string& table) {
    auto caller = restCaller(ctx, req, res);
    auto body = parseJsonBody(req, Family::rest, false);
    if (!body.is_object() && !body.is_array()) throw HttpFailure{400, "PGRST102", "Empty or invalid json"};
    // A single object is wrapped so that the code below deals with arrays alone. An empty array is
    // accepted and writes nothing.
    auto incoming = body.is_array() ? body : nlohmann::json::array({body});
    for (const auto& row : incoming) {
        if (!row.is_object()) throw HttpFailure{400, "PGRST102", "All object keys must match"};
    }
    auto query = RestQuery::parse(req.params);
    auto prefer = preferences(req);
    bool merge = prefer.count("resolution=merge-duplicates") > 0;
    bool ignore = prefer.count("resolution=ignore-duplicates") > 0;
    auto schema = requestedSchema(req, true);
    // Only the key is unique here, so only it can name the conflict; any
    // other column would let a caller probe values of rows it may not see.
    if ((merge || ignore) && req.has_param("on_conflict") && req.get_param_value("on_conflict") != "id") {
        throw HttpFailure{400, "42P10", "there is no unique or exclusion constraint matching the on_conflict column"};
    }

    std::vector<nlohmann::json> touched;
    Database::Transaction tx(ctx.db);
    requireSchema(ctx, tx, schema);
    requireTable(tx, schema, table);
    RowPolicy policy(ctx, schema, table, caller);
    bool inserted = false;
    for (const auto& row : incoming) {
        // Checked before the lookup by id, so a row the caller may not write is refused alike
        // whether or not its id is taken.
        policy.checkNewRow(row);
        // Without a preference, or without an "id" in the row, there is no lookup and the row goes
        // to the plain insert.
        auto match = row.contains("id") && (merge || ignore) ? RowStore::findById(tx, schema, table, row["id"])
                                                             : std::nullopt;
        // A skipped row is not added to `touched`, so a representation leaves it out. If both
        // preferences are sent, this one wins.
        if (match && ignore) continue;
        if (match) {
            // Merging into a row the caller may not see fails; it never
            // silently becomes an insert or a no-op.
            policy.checkNewRow(match->data);
            // Replaces top-level members and keeps those the new row does not name; nested objects
            // are replaced whole. On an owned table both rows have passed the check, so the merged
            // row still belongs to the caller.
            match->data.update(row);
            policy.checkOwnerExists(tx);
            RowStore::replace(tx, schema, table, match->seq, match->data);
            touched.push_back(match->data);
            continue;
        }
        // A taken key answers 409, as a plain insert of it should.
        RowStore::insert(tx, schema, table, row);
        policy.checkOwnerExists(tx);
        touched.push_back(row);
        inserted = true;
    }
    tx.commit();
    // 200 means that a merge created nothing. Two rows that both exist give 200; if one of them is
    // new, the answer is 201.
    int status = (merge && !inserted) ? 200 : 201;
    writeAnswer(res, prefer, query, touched, status, status);
}

// Both methods share one path: find the reachable rows, change or remove each, then commit. If no
// row matches, that is still a success: 204, or 200 with an empty array.
void updateOrDelete(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::string& table,
                    bool remove) {
    auto caller = restCaller(ctx, req, res);
    nlohmann::json changes;
    // A delete does not look at its body.
    if (!remove) changes = parseJsonBody(req, Family::rest);
    auto query = RestQuery::parse(req.params);
    auto prefer = preferences(req);
    auto schema = requestedSchema(req, true);
    std::vector<nlohmann::json> touched;
    Database::Transaction tx(ctx.db);
    requireSchema(ctx, tx, schema);
    requireTable(tx, schema, table);
    RowPolicy policy(ctx, schema, table, caller);
    for (auto& row : reachableRows(tx, schema, table, query, policy)) {
        if (remove) {
            RowStore::remove(tx, row.seq);
        } else {
            row.data.update(changes);
            // Tested after the changes are applied, as they may touch the owner column: setting it
            // to another user's id fails here and stops the whole request before the commit.
            policy.checkNewRow(row.data);
            policy.checkOwnerExists(tx);
            RowStore::replace(tx, schema, table, row.seq, row.data);
        }
        // For an update this is the row with its changes, for a delete the row as it was before
        // removal.
        touched.push_back(row.data);
    }
    tx.commit();
    writeAnswer(res, prefer, query, touched, 204, 200);
}

// Functions have no anonymous use: where a table request would go on without a caller, this one
// ends with 401.
Caller rpcCaller(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::string& function) {
    auto caller = restCaller(ctx, req, res);
    if (!caller) throw HttpFailure{401, "42501", "permission denied for function " + function};
    return *caller;
}

[[noreturn]] void noSuchFunction(const std::string& function, const nlohmann::json& body) {
    std::string args;
    // Iterator key() works on objects only, so `body` must be one. For the members "a" and "b" the
    // message ends in "(a, b)", for none in "without parameters".
    for (auto it = body.begin(); it != body.end(); ++it) args += (args.empty() ? "" : ", ") + it.key();
    throw HttpFailure{404, "PGRST202",
                      "Could not find the function public." + function +
                          (args.empty() ? " without parameters" : "(" + args + ")") + " in the schema cache"};
}

void upsertDeviceInstallation(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string function = "handle_device_installations_upsertion";
    auto body = parseJsonBody(req, Family::rest);
    auto caller = rpcCaller(ctx, req, res, function);
    // The argument names are part of what identifies the function, so a missing, extra or misspelt
    // one answers as an unknown function rather than as a bad value.
    if (body.size() != 1 || !body.contains("payload")) noSuchFunction(function, body);
    const auto& payload = body["payload"];
    if (!payload.is_object()) throw HttpFailure{400, "22023", "payload must be a JSON object"};

    // Pairs each payload member with the table that takes it; only the last pair has two different
    // names.
    static const std::pair<const char*, const char*> members[] = {
        {"installation", "installation"}, {"device", "device"}, {"media_source", "media_source_attribution"}};
    // All members share one transaction, so a bad later member throws before the commit that would
    // keep the earlier ones.
    Database::Transaction tx(ctx.db);
    Accounts::requireUser(tx, caller.userId);
    for (const auto& [member, table] : members) {
        // Each member is optional, and an explicit null counts as absent, so an empty payload
        // writes nothing and still answers 204.
        if (!payload.contains(member) || payload[member].is_null()) continue;
        auto row = payload[member];
        if (!row.is_object()) throw HttpFailure{400, "22023", std::string(member) + " must be a JSON object"};
        // Only strings and integers can be ids: null, 1.5 and a boolean are refused just like a
        // missing member.
        if (!row.contains("id") || !(row["id"].is_string() || row["id"].is_number_integer())) {
            throw HttpFailure{400, "23502",
                              std::string("null value in column \"id\" of relation \"") + table +
                                  "\" violates not-null constraint"};
        }
        // The rows describe this installation and device, so whoever
        // upserts them owns them: a user signed in anew on the same device
        // takes them over, and a "user_id" in the payload is never trusted.
        row["user_id"] = caller.userId;
        // The schema is fixed here, whichever one the request's header names.
        RowStore::merge(tx, "vel_user_core", table, row);
    }
    tx.commit();
    res.status = 204;
}

void deleteCallingUser(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string function = "handle_user_deletion";
    auto body = parseJsonBody(req, Family::rest);
    auto caller = rpcCaller(ctx, req, res, function);
    // The function takes no arguments, so any member makes it unknown. The user to delete comes
    // from the token alone, so a caller can delete no account but its own.
    if (!body.empty()) noSuchFunction(function, body);
    Database::Transaction tx(ctx.db);
    Accounts::deleteUser(tx, caller.userId);
    tx.commit();
    res.status = 204;
}

}  // namespace

// The handlers hold `ctx` by reference, so it must outlive the router.
void RestRoutes::add(Router& router, Context& ctx) {
    // The group takes no slash, so a table name is a single path segment.
    const std::string table = "/rest/v1/([^/]+)";
    router.add("POST", "/rest/v1/rpc/([^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
        auto schema = requestedSchema(req, true);
        {
            // This transaction serves the schema check alone and is closed by its block before the
            // chosen function opens its own on the same database.
            Database::Transaction tx(ctx.db);
            requireSchema(ctx, tx, schema);
        }
        auto function = m[1].str();
        if (function == "handle_device_installations_upsertion") return upsertDeviceInstallation(ctx, req, res);
        if (function == "handle_user_deletion") return deleteCallingUser(ctx, req, res);
        auto body = parseJsonBodyIfAny(req, Family::rest);
        // A body that is absent or not an object is replaced by an empty object, as
        // noSuchFunction() reads member names from it.
        noSuchFunction(function, body && body->is_object() ? *body : nlohmann::json::object());
    });
    router.add("GET", table, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { read(ctx, req, res, m[1].str()); });
    router.add("POST", table, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { insert(ctx, req, res, m[1].str()); });
    router.add("PATCH", table,
               [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { updateOrDelete(ctx, req, res, m[1].str(), false); });
    router.add("DELETE", table,
               [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { updateOrDelete(ctx, req, res, m[1].str(), true); });
}

}  // namespace devbackend
