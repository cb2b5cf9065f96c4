/*
 * Stores users, identities, sessions and refresh tokens, and builds from them the JSON and signed
 * tokens that a client receives. startSession and refresh first write the session's state and then
 * go through sessionResponse, which signs an access token and derives the refresh token from the
 * session id and a counter. The refresh token itself is not stored, just its hash. Database work
 * runs in the transaction the caller passes in, and only refresh commits it, in the one case where
 * a failed request must leave a change behind. Refusals are thrown as HttpFailure, and the current
 * time comes from ctx.clock.
 */
#include "tools/devbackend/Accounts.hpp"

#include "tools/devbackend/Crypto.hpp"

#include <algorithm>

namespace devbackend {

// Can run again on an existing database, since each statement skips what is already there. The two
// metadata columns hold JSON as text, and times are integers that become ISO text on output.
void Accounts::createSchema(Database::Transaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY, email TEXT NOT NULL DEFAULT '',"
            " phone TEXT NOT NULL DEFAULT '', is_anonymous INTEGER NOT NULL, app_metadata TEXT NOT NULL,"
            " user_metadata TEXT NOT NULL, organization_id TEXT, organization_type TEXT,"
            " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, last_sign_in_at INTEGER,"
            " email_confirmed_at INTEGER)");
    // The unique pair means one account at a provider belongs to at most one user.
    tx.exec("CREATE TABLE IF NOT EXISTS identities(identity_id TEXT PRIMARY KEY, provider TEXT NOT NULL,"
            " subject TEXT NOT NULL, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
            " email TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
            " last_sign_in_at INTEGER, UNIQUE(provider, subject))");
    // The counter is the number of the session's current refresh token. The killed flag marks a
    // session as dead without removing its row, so later refreshes can still be told that the
    // token was already used.
    tx.exec("CREATE TABLE IF NOT EXISTS sessions(id TEXT PRIMARY KEY,"
            " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, amr_method TEXT NOT NULL,"
            " amr_at INTEGER NOT NULL, counter INTEGER NOT NULL, killed INTEGER NOT NULL DEFAULT 0,"
            " created_at INTEGER NOT NULL, refreshed_at INTEGER)");
    // Deliberately no foreign key: tokens of revoked sessions stay findable.
    tx.exec("CREATE TABLE IF NOT EXISTS refresh_tokens(hash TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
            " counter INTEGER NOT NULL, rotated_at INTEGER)");
    // Deleting a session's tokens searches by session_id, which the primary key on the hash does
    // not help with.
    tx.exec("CREATE INDEX IF NOT EXISTS refresh_tokens_session ON refresh_tokens(session_id)");
}

// A non-empty email counts as confirmed at once, and an empty one leaves the confirmation time
// null. No identity or session is created here, and last_sign_in_at stays null until startSession
// runs.
std::string Accounts::createUser(Context& ctx, Database::Transaction& tx, bool anonymous,
                                 const nlohmann::json& userMetadata, const std::string& email) {
    auto id = crypto::uuid();
    auto now = ctx.clock.now();
    tx.exec("INSERT INTO users(id, email, is_anonymous, app_metadata, user_metadata, created_at, updated_at,"
            " email_confirmed_at) VALUES (?, ?, ?, '{}', ?, ?, ?, ?)",
            {id, email, anonymous ? 1 : 0, userMetadata.dump(), now, now,
             email.empty() ? Value(nullptr) : Value(now)});
    return id;
}

bool Accounts::userExists(Database::Transaction& tx, const std::string& userId) {
    return tx.queryOne("SELECT 1 FROM users WHERE id = ?", {userId}).has_value();
}

// Gives a missing user the answer a foreign key violation would give: 23503 is PostgreSQL's code
// for that.
void Accounts::requireUser(Database::Transaction& tx, const std::string& userId) {
    if (!userExists(tx, userId)) {
        throw HttpFailure{409, "23503", "insert or update violates foreign key constraint: user does not exist"};
    }
}

// Returns JSON null when the user does not exist, so callers that read fields from the result need
// an existing user.
nlohmann::json Accounts::userJson(Context&, Database::Transaction& tx, const std::string& userId) {
    auto row = tx.queryOne("SELECT id, email, phone, is_anonymous, app_metadata, user_metadata, created_at,"
                           " updated_at, last_sign_in_at, email_confirmed_at FROM users WHERE id = ?",
                           {userId});
    if (!row) return nullptr;
    auto& r = *row;
    auto identities = nlohmann::json::array();
    auto providers = nlohmann::json::array();
    // The order decides which provider counts as the main one. The rowid settles ties between
    // identities created at the same time, so the result is stable.
    for (auto& i : tx.query("SELECT identity_id, subject, provider, email, created_at, updated_at, last_sign_in_at"
                            " FROM identities WHERE user_id = ? ORDER BY created_at, rowid",
                            {userId})) {
        nlohmann::json identity = {
            {"identity_id", text(i[0])},
            {"id", text(i[1])},
            {"user_id", userId},
            {"identity_data", {{"sub", text(i[1])}, {"email", text(i[3])}, {"email_verified", true},
                               {"provider_id", text(i[1])}}},
            {"provider", text(i[2])},
            {"email", text(i[3])},
            {"created_at", isoTime(integer(i[4]))},
            {"updated_at", isoTime(integer(i[5]))},
        };
        if (!isNull(i[6])) identity["last_sign_in_at"] = isoTime(integer(i[6]));
        identities.push_back(identity);
        // Each provider is listed once, in order of first appearance: identities from a, b and a
        // give [a, b], with a as the main provider.
        if (std::find(providers.begin(), providers.end(), text(i[2])) == providers.end()) providers.push_back(text(i[2]));
    }
    auto appMetadata = nlohmann::json::parse(text(r[4]));
    // The values from the identities replace any stored under these two keys. Without identities,
    // the stored metadata goes out unchanged.
    if (!providers.empty()) {
        appMetadata["provider"] = providers.front();
        appMetadata["providers"] = providers;
    }
    nlohmann::json user = {
        {"id", text(r[0])},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", text(r[1])},
        {"phone", text(r[2])},
        {"app_metadata", appMetadata},
        {"user_metadata", nlohmann::json::parse(text(r[5]))},
        {"identities", identities},
        {"created_at", isoTime(integer(r[6]))},
        {"updated_at", isoTime(integer(r[7]))},
        {"is_anonymous", integer(r[3]) != 0},
    };
    // Times that are not set are left out of the answer instead of being sent as null.
    if (!isNull(r[8])) user["last_sign_in_at"] = isoTime(integer(r[8]));
    if (!isNull(r[9])) {
        user["email_confirmed_at"] = isoTime(integer(r[9]));
        user["confirmed_at"] = isoTime(integer(r[9]));
    }
    return user;
}

void Accounts::deleteUser(Database::Transaction& tx, const std::string& userId) {
    // Tokens go first because they are found through the user's sessions and have no foreign key
    // of their own. Once the sessions are gone with the user, this query would find nothing.
    tx.exec("DELETE FROM refresh_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = ?)", {userId});
    tx.exec("DELETE FROM users WHERE id = ?", {userId});
}

// The text depends only on the key, the session id and the counter, so the current token can be
// handed out again at any time although it is stored nowhere. For counter 3 the input is the
// session id followed by ":3".
std::string Accounts::refreshTokenText(Context& ctx, const std::string& sessionId, std::int64_t counter) {
    return crypto::base64UrlEncode(
        crypto::hmacSha256(ctx.refreshTokenKey, sessionId + ":" + std::to_string(counter)));
}

// Both the user and the session must exist, because the session row is read without a check. The
// expiry goes back through expiresAt, so the response reports the same moment as the signed claim.
std::string Accounts::accessToken(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                  const std::string& sessionId, std::int64_t& expiresAt) {
    auto user = userJson(ctx, tx, userId);
    auto row = tx.queryOne("SELECT organization_id, organization_type FROM users WHERE id = ?", {userId});
    auto session = tx.queryOne("SELECT amr_method, amr_at FROM sessions WHERE id = ?", {sessionId});
    auto now = ctx.clock.now();
    // With the clock at 1000 and a lifetime of 3600, the token expires at 4600.
    expiresAt = now + ctx.accessTokenLifetime.load();
    nlohmann::json claims = {
        {"iss", ctx.baseUrl + "/auth/v1"},
        {"sub", userId},
        {"aud", "authenticated"},
        {"exp", expiresAt},
        {"iat", now},
        {"email", user["email"]},
        {"phone", user["phone"]},
        {"app_metadata", user["app_metadata"]},
        {"user_metadata", user["user_metadata"]},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", text((*session)[0])}, {"timestamp", integer((*session)[1])}}})},
        {"session_id", sessionId},
        {"is_anonymous", user["is_anonymous"]},
        // The device-record upserter reads the user from this claim.
        {"user_id", userId},
    };
    // Users without an organization get a token without these claims, not with null ones.
    if (row && !isNull((*row)[0])) claims["organization_id"] = text((*row)[0]);
    if (row && !isNull((*row)[1])) claims["organization_type"] = text((*row)[1]);
    return jwt::signHs256(claims, ctx.settings.jwtSecret);
}

// The counter must be one whose hash is already in refresh_tokens, or the client receives a
// refresh token that cannot be found later.
nlohmann::json Accounts::sessionResponse(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                         const std::string& sessionId, std::int64_t counter) {
    std::int64_t expiresAt = 0;
    // Has to run before the response is built, since it fills in expiresAt.
    auto token = accessToken(ctx, tx, userId, sessionId, expiresAt);
    return {{"access_token", token},
            {"token_type", "bearer"},
            {"expires_in", ctx.accessTokenLifetime.load()},
            {"expires_at", expiresAt},
            {"refresh_token", refreshTokenText(ctx, sessionId, counter)},
            {"user", userJson(ctx, tx, userId)}};
}

// The method name is kept with the session and appears in the amr claim of every access token
// issued for it, also after refreshes.
nlohmann::json Accounts::startSession(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                      const std::string& amrMethod) {
    auto sessionId = crypto::uuid();
    auto now = ctx.clock.now();
    tx.exec("INSERT INTO sessions(id, user_id, amr_method, amr_at, counter, created_at) VALUES (?, ?, ?, ?, 0, ?)",
            {sessionId, userId, amrMethod, now, now});
    // Looking a token up later means hashing what the client sends and searching for the result.
    tx.exec("INSERT INTO refresh_tokens(hash, session_id, counter) VALUES (?, ?, 0)",
            {crypto::sha256Hex(refreshTokenText(ctx, sessionId, 0)), sessionId});
    // Done before the response is built, so the user in it already shows this sign-in.
    tx.exec("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {now, userId});
    return sessionResponse(ctx, tx, userId, sessionId, 0);
}

// Compares the token's number with the session's counter. If the counter is 5, token 5 is current
// and rotates to 6. Token 5 sent again is then the direct parent and gets 6 back. Token 4 is
// older: it gets 6 within the reuse interval, and otherwise kills the session.
nlohmann::json Accounts::refresh(Context& ctx, Database::Transaction& tx, const std::string& refreshToken) {
    if (refreshToken.size() < 12) throw HttpFailure{400, "validation_failed", "Refresh token is not valid"};
    auto token = tx.queryOne("SELECT session_id, counter, rotated_at FROM refresh_tokens WHERE hash = ?",
                             {crypto::sha256Hex(refreshToken)});
    if (!token) throw HttpFailure{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
    auto sessionId = text((*token)[0]);
    auto tokenCounter = integer((*token)[1]);
    auto session = tx.queryOne("SELECT user_id, counter, killed FROM sessions WHERE id = ?", {sessionId});
    // Reached when a session was revoked but its tokens stayed in the table, so the client learns
    // that the session is gone and not that the token is unknown.
    if (!session) throw HttpFailure{400, "session_not_found", "Invalid Refresh Token: No Valid Session Found"};
    auto userId = text((*session)[0]);
    auto current = integer((*session)[1]);
    auto now = ctx.clock.now();
    auto alreadyUsed = HttpFailure{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
    if (integer((*session)[2]) != 0) throw alreadyUsed;

    if (tokenCounter == current) {
        auto next = current + 1;
        // The rotation time is what the reuse interval is measured from when this token comes
        // back.
        tx.exec("UPDATE refresh_tokens SET rotated_at = ? WHERE hash = ?", {now, crypto::sha256Hex(refreshToken)});
        tx.exec("INSERT INTO refresh_tokens(hash, session_id, counter) VALUES (?, ?, ?)",
                {crypto::sha256Hex(refreshTokenText(ctx, sessionId, next)), sessionId, next});
        // Moving the counter makes the new token the current one, so the row just inserted and
        // this value must agree.
        tx.exec("UPDATE sessions SET counter = ?, refreshed_at = ? WHERE id = ?", {next, now, sessionId});
        return sessionResponse(ctx, tx, userId, sessionId, next);
    }
    // The client may have lost the answer to its last refresh: its previous
    // token gets the current one again rather than killing the session.
    bool parent = tokenCounter == current - 1;
    // With an interval of 10 and a rotation at 100, the token still works at 110 but not at 111.
    // An interval of 0 switches this off; without the last test, reuse in the same second would
    // pass, as 0 <= 0.
    bool withinReuseInterval = !isNull((*token)[2]) && now - integer((*token)[2]) <= ctx.refreshReuseInterval.load() &&
                               ctx.refreshReuseInterval.load() > 0;
    if (parent || withinReuseInterval) {
        // The counter stays where it is, so several clients that send the same old token all
        // receive the same current one.
        tx.exec("UPDATE sessions SET refreshed_at = ? WHERE id = ?", {now, sessionId});
        return sessionResponse(ctx, tx, userId, sessionId, current);
    }
    // Anything older means the token leaked: the whole session dies. The
    // caller must commit this even though the request fails.
    tx.exec("UPDATE sessions SET killed = 1 WHERE id = ?", {sessionId});
    // Commits before throwing, so the killed flag is already stored when the exception leaves the
    // transaction.
    tx.commit();
    throw alreadyUsed;
}

// Checks the token alone, without asking the database, so the user or session may no longer exist.
// The result can be empty although the verdict is valid, namely when sub is missing or not a UUID,
// so callers must test the result and not just the verdict.
std::optional<Caller> Accounts::verifyUserToken(Context& ctx, const std::string& token, jwt::Verdict& verdict) {
    auto result = jwt::verifyHs256(token, ctx.settings.jwtSecret, ctx.clock.now());
    verdict = result.verdict;
    if (result.verdict != jwt::Verdict::valid) return std::nullopt;
    auto sub = result.claims.find("sub");
    if (sub == result.claims.end() || !sub->is_string() || !crypto::isUuid(sub->get<std::string>())) {
        return std::nullopt;
    }
    Caller caller{sub->get<std::string>(), result.claims.value("session_id", ""), result.claims};
    return caller;
}

// Stricter than verifyUserToken: after the signature, expiry and sub claim it also requires a
// stored user and a live session. The order of the checks decides which error a client sees when
// several things are wrong.
Caller Accounts::authenticate(Context& ctx, Database::Transaction& tx, const httplib::Request& req) {
    auto token = bearerToken(req);
    if (!token) throw HttpFailure{401, "no_authorization", "This endpoint requires a valid Bearer token"};
    auto result = jwt::verifyHs256(*token, ctx.settings.jwtSecret, ctx.clock.now());
    switch (result.verdict) {
    case jwt::Verdict::malformed:
        throw HttpFailure{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed"};
    case jwt::Verdict::badSignature:
        throw HttpFailure{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, signature is invalid"};
    case jwt::Verdict::expired:
        throw HttpFailure{403, "bad_jwt",
                          "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"};
    case jwt::Verdict::valid: break;
    }
    auto sub = result.claims.find("sub");
    if (sub == result.claims.end() || !sub->is_string() || sub->get<std::string>().empty()) {
        throw HttpFailure{403, "bad_jwt", "invalid claim: missing sub claim"};
    }
    if (!crypto::isUuid(sub->get<std::string>())) {
        throw HttpFailure{400, "bad_jwt", "invalid claim: sub claim must be a UUID"};
    }
    // A token without session_id gets an empty session id here, which matches no session created
    // by startSession, so it is refused below.
    Caller caller{sub->get<std::string>(), result.claims.value("session_id", ""), result.claims};
    if (!userExists(tx, caller.userId)) throw HttpFailure{403, "user_not_found", "User from sub claim in JWT does not exist"};
    // Asking for both ids stops a token from naming a session that belongs to another user.
    auto session = tx.queryOne("SELECT killed FROM sessions WHERE id = ? AND user_id = ?", {caller.sessionId, caller.userId});
    if (!session || integer((*session)[0]) != 0) {
        throw HttpFailure{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
    }
    return caller;
}

// Removes the tokens too, so refreshing afterwards reports an unknown token. After revokeSessions
// the tokens remain and the answer is that the session was not found.
void Accounts::deleteSession(Database::Transaction& tx, const std::string& sessionId) {
    tx.exec("DELETE FROM refresh_tokens WHERE session_id = ?", {sessionId});
    tx.exec("DELETE FROM sessions WHERE id = ?", {sessionId});
}

// An empty userId means every session of every user, so a caller that wants one user must make
// sure the id is filled. Returns the number of sessions deleted.
int Accounts::revokeSessions(Database::Transaction& tx, const std::string& userId) {
    if (userId.empty()) tx.exec("DELETE FROM sessions");
    else tx.exec("DELETE FROM sessions WHERE user_id = ?", {userId});
    return tx.changes();
}

void Accounts::setOrganization(Database::Transaction& tx, const std::string& userId,
                               const nlohmann::json& organizationId, const nlohmann::json& organizationType) {
    // Anything but a JSON string, including null, clears the column.
    auto value = [](const nlohmann::json& v) { return v.is_string() ? Value(v.get<std::string>()) : Value(nullptr); };
    // updated_at keeps its value. The new organization reaches clients with the next access token,
    // as tokens already signed do not change.
    tx.exec("UPDATE users SET organization_id = ?, organization_type = ?, updated_at = updated_at WHERE id = ?",
            {value(organizationId), value(organizationType), userId});
}

}  // namespace devbackend
