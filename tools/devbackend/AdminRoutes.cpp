/*
 * Lets a client set up, steer and inspect the backend's state over HTTP. Part of that state lives
 * in the database (users, sessions, rows, objects) and part in memory on the shared Context
 * (clock, token lifetimes, scripted provider answers, faults, request log). Handlers that take a
 * body check it first, then open a Transaction for database work and commit before answering;
 * those that just read leave it uncommitted. Bad input is reported by throwing HttpFailure before
 * anything has been changed.
 */
#include "tools/devbackend/AdminRoutes.hpp"

#include "tools/devbackend/Accounts.hpp"
#include "tools/devbackend/RowStore.hpp"

namespace devbackend {

namespace {

// The parentheses make each use a capture group, so a row path built from two of them yields m[1]
// and m[2]. A hyphen, a dot or an empty segment does not match, so such a path does not reach the
// row handlers.
const std::string kName = "([A-Za-z0-9_]+)";

// An empty body counts as {}, so a call that wants the defaults can send nothing.
nlohmann::json adminBody(const httplib::Request& req) {
    if (req.body.empty()) return nlohmann::json::object();
    return parseJsonBody(req, Family::admin);
}

// Reads one optional integer: an absent key gives current back, so a caller can change one setting
// and keep the rest. Text, null and floats such as 1.0 are refused, as is a number outside min to
// max, both ends included. The range is tested as long long before narrowing to int, so 5000000000
// is refused instead of wrapping.
int intSetting(const nlohmann::json& body, const char* key, int min, int max, int current) {
    if (!body.contains(key)) return current;
    if (!body[key].is_number_integer() || body[key].get<long long>() < min || body[key].get<long long>() > max) {
        throw HttpFailure{400, "invalid_setting", std::string(key) + " must be an integer in range"};
    }
    return body[key].get<int>();
}

nlohmann::json settingsJson(Context& ctx) {
    return {{"access_token_lifetime", ctx.accessTokenLifetime.load()},
            {"refresh_token_reuse_interval", ctx.refreshReuseInterval.load()},
            {"clock_offset_seconds", ctx.clock.offset()}};
}

// Serves both POST and PUT on a table; PUT sets replace, which drops the old rows first. A single
// object is treated as an array of one.
void seed(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::smatch& m, bool replace) {
    auto body = parseJsonBody(req, Family::admin, false);
    auto rows = body.is_array() ? body : nlohmann::json::array({body});
    // The whole batch is checked before the transaction opens, so a bad third row does not leave
    // the first two merged.
    for (const auto& row : rows) {
        if (!row.is_object()) throw HttpFailure{400, "bad_json", "rows must be JSON objects"};
    }
    Database::Transaction tx(ctx.db);
    // Drop, create and merges share one transaction, so a failed merge does not cost the old rows.
    // An empty array still runs through ensureTable.
    if (replace) RowStore::dropTable(tx, m[1].str(), m[2].str());
    RowStore::ensureTable(tx, m[1].str(), m[2].str());
    for (const auto& row : rows) RowStore::merge(tx, m[1].str(), m[2].str(), row);
    tx.commit();
    // This is the number of rows sent; rows that merge into one another are still counted
    // separately.
    sendJson(res, 200, {{"count", rows.size()}});
}

// Database first, memory second: if a delete throws, the clock, faults and settings keep their
// values. Sessions and identities, which refer to a user by user_id, are emptied before users.
void reset(Context& ctx) {
    Database::Transaction tx(ctx.db);
    for (const char* table : {"refresh_tokens", "sessions", "identities", "users", "flow_states", "rest_rows",
                              "rest_tables", "objects"}) {
        // SQL cannot bind a table name as a parameter, so it is joined into the text; the names
        // come from the fixed list above.
        tx.exec(std::string("DELETE FROM ") + table);
    }
    tx.commit();
    ctx.faults.clear();
    ctx.log.clear();
    ctx.provider.clear();
    ctx.clock.reset();
    // The settings route changes these live copies, while ctx.settings still holds the configured
    // values to go back to.
    ctx.accessTokenLifetime = ctx.settings.accessTokenLifetimeSeconds;
    ctx.refreshReuseInterval = ctx.settings.refreshTokenReuseIntervalSeconds;
}

}  // namespace

// The handlers hold ctx by reference, so it must outlive the router.
void AdminRoutes::add(Router& router, Context& ctx) {
    router.add("POST", "/admin/v1/reset", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        reset(ctx);
        res.status = 204;
    });
    router.add("GET", "/admin/v1/settings", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) { sendJson(res, 200, settingsJson(ctx)); });
    router.add("PUT", "/admin/v1/settings", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        auto body = adminBody(req);
        // Both values are checked before either is stored, so a bad reuse interval does not leave
        // a new lifetime behind. The upper limit is ten years of 365 days, 315360000 seconds,
        // which fits a 32-bit int.
        auto lifetime = intSetting(body, "access_token_lifetime", 1, 10 * 365 * 86400, ctx.accessTokenLifetime.load());
        auto reuse = intSetting(body, "refresh_token_reuse_interval", 0, 86400, ctx.refreshReuseInterval.load());
        ctx.accessTokenLifetime = lifetime;
        ctx.refreshReuseInterval = reuse;
        sendJson(res, 200, settingsJson(ctx));
    });
    router.add("POST", "/admin/v1/clock", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        auto body = adminBody(req);
        // The lower bound of 0 means this route cannot turn the clock back; reset does that.
        // Without advance_seconds the step is 0 and the reply just reports the settings.
        ctx.clock.advance(intSetting(body, "advance_seconds", 0, 10 * 365 * 86400, 0));
        sendJson(res, 200, settingsJson(ctx));
    });

    router.add("GET", "/admin/v1/users", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        Database::Transaction tx(ctx.db);
        auto users = nlohmann::json::array();
        // rowid settles ties, so users created at the same clock value keep a stable order.
        for (auto& row : tx.query("SELECT id FROM users ORDER BY created_at, rowid")) {
            auto user = Accounts::userJson(ctx, tx, text(row[0]));
            // The id was read in this same transaction, so the row exists and *org needs no test.
            auto org = tx.queryOne("SELECT organization_id, organization_type FROM users WHERE id = ?", {text(row[0])});
            user["organization_id"] = isNull((*org)[0]) ? nlohmann::json() : nlohmann::json(text((*org)[0]));
            user["organization_type"] = isNull((*org)[1]) ? nlohmann::json() : nlohmann::json(text((*org)[1]));
            // Sessions marked killed can still be in the table, so they are filtered out here.
            // COUNT(*) yields a row even when it is 0.
            auto sessions = tx.queryOne("SELECT COUNT(*) FROM sessions WHERE user_id = ? AND killed = 0", {text(row[0])});
            user["live_sessions"] = integer((*sessions)[0]);
            users.push_back(user);
        }
        sendJson(res, 200, users);
    });
    router.add("PUT", "/admin/v1/users/([0-9a-fA-F-]+)/organization", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
        auto body = adminBody(req);
        Database::Transaction tx(ctx.db);
        if (!Accounts::userExists(tx, m[1].str())) throw HttpFailure{404, "user_not_found", "No such user"};
        // An absent key is passed as JSON null, just like an explicit null, so setOrganization
        // cannot tell the two apart.
        Accounts::setOrganization(tx, m[1].str(), body.value("organization_id", nlohmann::json()),
                                  body.value("organization_type", nlohmann::json()));
        tx.commit();
        res.status = 204;
    });
    router.add("DELETE", "/admin/v1/users/([0-9a-fA-F-]+)", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch& m) {
        Database::Transaction tx(ctx.db);
        Accounts::deleteUser(tx, m[1].str());
        tx.commit();
        res.status = 204;
    });
    router.add("POST", "/admin/v1/sessions/revoke", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        auto body = adminBody(req);
        // Read as json, not text, so that a wrong type reaches the check below. No user_id gives
        // empty text, which revokes every user's sessions; an explicit null is refused and so is
        // not taken for that.
        auto userId = body.value("user_id", nlohmann::json(""));
        if (!userId.is_string()) throw HttpFailure{400, "bad_json", "user_id must be text"};
        Database::Transaction tx(ctx.db);
        auto count = Accounts::revokeSessions(tx, userId.get<std::string>());
        tx.commit();
        sendJson(res, 200, {{"revoked", count}});
    });

    router.add("PUT", "/admin/v1/provider/(apple|google)/next", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
        auto body = adminBody(req);
        // Fields are filled by position. When both subject and error are sent the error wins,
        // since the provider page tests it first.
        ProviderAnswer answer{body.value("subject", ""), body.value("email", ""), body.value("error", ""),
                              body.value("error_description", "")};
        if (answer.subject.empty() && answer.error.empty()) {
            throw HttpFailure{400, "bad_json", "subject (or error) is required"};
        }
        ctx.provider.setNext(m[1].str(), answer);
        res.status = 204;
    });
    router.add("DELETE", "/admin/v1/provider", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        ctx.provider.clear();
        res.status = 204;
    });

    router.add("POST", "/admin/v1/faults", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        auto body = adminBody(req);
        try {
            // Fault::fromJson reports a bad description as std::invalid_argument, whose text
            // becomes the message of the 400.
            sendJson(res, 201, {{"id", ctx.faults.add(Fault::fromJson(body))}});
        } catch (const std::invalid_argument& e) {
            throw HttpFailure{400, "invalid_fault", e.what()};
        }
    });
    router.add("GET", "/admin/v1/faults", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) { sendJson(res, 200, ctx.faults.list()); });
    router.add("DELETE", "/admin/v1/faults", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        ctx.faults.clear();
        res.status = 204;
    });

    router.add("GET", "/admin/v1/requests", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) { sendJson(res, 200, ctx.log.toJson()); });
    router.add("DELETE", "/admin/v1/requests", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        ctx.log.clear();
        res.status = 204;
    });

    const auto rows = "/admin/v1/rows/" + kName + "/" + kName;
    RouteOptions bulk{true, true};
    router.add("POST", rows, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { seed(ctx, req, res, m, false); }, bulk);
    router.add("PUT", rows, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { seed(ctx, req, res, m, true); }, bulk);
    router.add("GET", rows, [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch& m) {
        Database::Transaction tx(ctx.db);
        // Tells an unknown table, a 404, from an existing one without rows, which answers [].
        if (!RowStore::tableExists(tx, m[1].str(), m[2].str())) throw HttpFailure{404, "not_found", "No such table"};
        auto out = nlohmann::json::array();
        for (auto& row : RowStore::rows(tx, m[1].str(), m[2].str())) out.push_back(std::move(row.data));
        sendJson(res, 200, out);
    });
    router.add("DELETE", rows, [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch& m) {
        Database::Transaction tx(ctx.db);
        RowStore::dropTable(tx, m[1].str(), m[2].str());
        tx.commit();
        res.status = 204;
    });

    router.add("GET", "/admin/v1/objects", [&ctx](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        Database::Transaction tx(ctx.db);
        auto out = nlohmann::json::array();
        // length(data) has the database report the size, so the stored contents are not copied out
        // for a listing.
        for (auto& o : tx.query("SELECT bucket, path, content_type, cache_control, length(data), owner FROM objects"
                                " ORDER BY bucket, path")) {
            out.push_back({{"bucket", text(o[0])}, {"path", text(o[1])}, {"content_type", text(o[2])},
                           {"cache_control", text(o[3])}, {"size", integer(o[4])},
                           {"owner", isNull(o[5]) ? nlohmann::json() : nlohmann::json(text(o[5]))}});
        }
        sendJson(res, 200, out);
    });
}

}  // namespace devbackend
