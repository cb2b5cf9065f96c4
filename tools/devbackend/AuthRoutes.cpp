/*
 * Serves sign-in: anonymous signup, token exchange, logout and an OAuth flow against a simulated
 * provider. The OAuth steps share no memory, just one flow_states row found by its state value.
 * beginFlow inserts the row, providerPage adds the identity and a hashed provider code, and
 * callback checks that code and settles on a user. With a code challenge, callback then issues an
 * auth code that token() trades for a session; without one, it deletes the row and puts the
 * session in the redirect itself. Times come from ctx.clock, so moving that clock ages flows and
 * codes.
 */
#include "tools/devbackend/AuthRoutes.hpp"

#include "tools/devbackend/Accounts.hpp"
#include "tools/devbackend/Crypto.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace devbackend {

namespace {

// Counted from code_issued_at, while the state lifetime below counts from the flow's created_at.
// Both comparisons use >, so the last second is still accepted.
constexpr std::int64_t kAuthCodeLifetimeSeconds = 300;
constexpr std::int64_t kOAuthStateLifetimeSeconds = 600;
// A provider added here also needs a place in the route pattern of the simulated page in
// AuthRoutes::add, or beginFlow would hand out a URL that no route matches.
const std::set<std::string> kProviders = {"apple", "google"};
const std::string kAppCallback = "co.velora.user-management://login-callback";

using Params = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the list, which is why Params is a vector of pairs and not a map.
// {{"state","s1"},{"code","c1"}} gives state=s1&code=c1, and an empty list gives empty text.
std::string encodeParams(const Params& params) {
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        out += urlEncode(name) + "=" + urlEncode(value);
    }
    return out;
}

// Adds query parameters before any fragment, keeping an existing query.
std::string withQuery(const std::string& url, const Params& params) {
    auto hash = url.find('#');
    auto base = url.substr(0, hash);
    auto fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    base += (base.find('?') == std::string::npos ? "?" : "&") + encodeParams(params);
    return base + fragment;
}

// Replaces a fragment the url already has, unlike withQuery, which keeps it.
std::string withFragment(const std::string& url, const Params& params) {
    return url.substr(0, url.find('#')) + "#" + encodeParams(params);
}

// Reports the same error in both the query and the fragment, so a client can read it from either.
// An empty errorCode leaves error_code out altogether instead of sending it blank.
std::string errorRedirect(const std::string& target, const std::string& error, const std::string& errorCode,
                          const std::string& description) {
    Params params = {{"error", error}};
    if (!errorCode.empty()) params.push_back({"error_code", errorCode});
    params.push_back({"error_description", description});
    // Copied before "sb" is added, so that parameter appears in the fragment but not in the query.
    auto fragmentParams = params;
    fragmentParams.push_back({"sb", ""});
    return withFragment(withQuery(target, params), fragmentParams);
}

bool hasPrefixAtBoundary(const std::string& url, const std::string& prefix) {
    if (url.rfind(prefix, 0) != 0) return false;
    if (url.size() == prefix.size()) return true;
    char next = url[prefix.size()];
    return next == '/' || next == '?' || next == '#' || next == ':';
}

// Decides whether a flow may end at url. The boundary helper accepts ':' so that a port can follow
// a host; the app callback is no place for a port, so that case is ruled out separately.
bool isAllowedRedirect(const Context& ctx, const std::string& url) {
    if (url.empty()) return false;
    // The app callback and loopback hosts (any port) are always allowed.
    if (hasPrefixAtBoundary(url, kAppCallback) && url.find("://login-callback:") == std::string::npos) return true;
    for (const char* scheme : {"http://", "https://"}) {
        for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
            if (hasPrefixAtBoundary(url, std::string(scheme) + host)) return true;
        }
    }
    auto site = ctx.siteUrl();
    while (!site.empty() && site.back() == '/') site.pop_back();
    if (hasPrefixAtBoundary(url, site)) return true;
    // An empty entry is skipped because it would be a prefix of any url.
    return std::any_of(ctx.settings.redirectAllowList.begin(), ctx.settings.redirectAllowList.end(),
                       [&](const std::string& prefix) { return !prefix.empty() && url.rfind(prefix, 0) == 0; });
}

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Validates an authorize request and opens its OAuth flow; returns the
// simulated provider's page for it.
std::string beginFlow(Context& ctx, const httplib::Request& req, const std::string& linkUserId) {
    // An empty linkUserId means an ordinary sign-in; otherwise the identity is to be attached to
    // that user. Checks come before the insert, so a refused request leaves no flow row.
    auto provider = req.get_param_value("provider");
    if (!kProviders.count(provider)) {
        throw HttpFailure{400, "validation_failed", "Unsupported provider: provider is not enabled"};
    }
    auto challenge = req.get_param_value("code_challenge");
    // Lowercased once here and stored that way, so "S256" and "s256" are equal and verifierMatches
    // can compare with plain lowercase text.
    auto method = lower(req.get_param_value("code_challenge_method"));
    // True when just one of the two is given. Both absent is fine and selects the flow without an
    // auth code.
    if (challenge.empty() != method.empty()) {
        throw HttpFailure{400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge"};
    }
    if (!challenge.empty()) {
        bool charsetOk = std::all_of(challenge.begin(), challenge.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '_' || c == '~' || c == '-';
        });
        // An S256 challenge is 32 hash bytes in unpadded base64url, which makes 43 characters, so
        // it just meets the lower limit.
        if (challenge.size() < 43 || challenge.size() > 128 || !charsetOk) {
            throw HttpFailure{400, "validation_failed", "code challenge does not match the required format"};
        }
        if (method != "s256" && method != "plain") {
            throw HttpFailure{400, "validation_failed", "code challenge method not supported"};
        }
    }
    auto redirectTo = req.get_param_value("redirect_to");
    // A missing or disallowed target is not an error: the flow goes on and ends at the site URL.
    if (!isAllowedRedirect(ctx, redirectTo)) redirectTo = ctx.siteUrl();

    auto state = crypto::randomToken(24);
    Database::Transaction tx(ctx.db);
    // An absent challenge is stored as NULL, not as empty text, because callback chooses between
    // auth code and direct session by isNull on that column.
    tx.exec("INSERT INTO flow_states(state, provider, redirect_to, code_challenge, code_challenge_method,"
            " link_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {state, provider, redirectTo, challenge.empty() ? Value(nullptr) : Value(challenge),
             method.empty() ? Value(nullptr) : Value(method),
             linkUserId.empty() ? Value(nullptr) : Value(linkUserId), ctx.clock.now()});
    // Committed before the URL is handed out, since the provider page and callback look the row up
    // in later requests.
    tx.commit();
    Params params = {{"state", state}};
    // The client's "scopes" travels on as "scope". The simulated page does not read it.
    if (req.has_param("scopes")) params.push_back({"scope", req.get_param_value("scopes")});
    return ctx.baseUrl + "/auth/v1/sim/" + provider + "/authorize?" + encodeParams(params);
}

void redirect(httplib::Response& res, const std::string& location, int status = 302) {
    res.status = status;
    res.set_header("Location", location);
}

// Creates anonymous users. An email or phone that is present but empty counts as absent, so a
// client that sends blank fields gets through.
void signup(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto body = parseJsonBody(req, Family::auth);
    if (!body.value("email", "").empty()) throw HttpFailure{422, "email_provider_disabled", "Email signups are disabled"};
    if (!body.value("phone", "").empty()) throw HttpFailure{422, "phone_provider_disabled", "Phone signups are disabled"};
    auto data = body.value("data", nlohmann::json::object());
    if (!data.is_object()) throw HttpFailure{400, "bad_json", "Could not parse request body as JSON: data must be an object"};
    // User and session share one transaction, so a failure in startSession does not leave a user
    // without a session.
    Database::Transaction tx(ctx.db);
    auto userId = Accounts::createUser(ctx, tx, true, data, "");
    auto session = Accounts::startSession(ctx, tx, userId, "anonymous");
    tx.commit();
    sendJson(res, 200, session);
}

// With "plain" the challenge is the verifier itself; otherwise it is the base64url SHA-256 of it.
// Treating everything else as S256 works because beginFlow stores no third method. The
// constant-time comparison does not reveal through its timing how far two values agree.
bool verifierMatches(const std::string& method, const std::string& challenge, const std::string& verifier) {
    if (method == "plain") return crypto::constantTimeEquals(challenge, verifier);
    return crypto::constantTimeEquals(challenge, crypto::base64UrlEncode(crypto::sha256(verifier)));
}

// Handles two grants, each ending in the same kind of session body: a refresh token, or the auth
// code from callback together with its verifier. The grant name is a request parameter, while the
// credentials are in the JSON body.
void token(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto grant = req.get_param_value("grant_type");
    if (grant == "refresh_token") {
        auto body = parseJsonBody(req, Family::auth);
        // Fetched as json so that a missing or non-text value reaches the check below and gets a
        // 400 of its own.
        auto refreshToken = body.value("refresh_token", nlohmann::json());
        if (!refreshToken.is_string()) throw HttpFailure{400, "validation_failed", "refresh_token must be a string"};
        Database::Transaction tx(ctx.db);
        auto session = Accounts::refresh(ctx, tx, refreshToken.get<std::string>());
        tx.commit();
        sendJson(res, 200, session);
        return;
    }
    if (grant == "pkce") {
        auto body = parseJsonBody(req, Family::auth);
        auto code = body.value("auth_code", nlohmann::json());
        auto verifier = body.value("code_verifier", nlohmann::json());
        if (!code.is_string() || !verifier.is_string() || code.get<std::string>().empty() ||
            verifier.get<std::string>().empty()) {
            throw HttpFailure{400, "validation_failed",
                              "invalid request: both auth code and code verifier should be non-empty"};
        }
        Database::Transaction tx(ctx.db);
        // callback stores the auth code as a hash, so the lookup hashes what the client sent. It
        // writes user_id, code_issued_at and code_hash in one update, so a row found here has all
        // three.
        auto flow = tx.queryOne("SELECT state, code_challenge, code_challenge_method, user_id, code_issued_at"
                                " FROM flow_states WHERE code_hash = ?",
                                {crypto::sha256Hex(code.get<std::string>())});
        if (!flow) throw HttpFailure{404, "flow_state_not_found", "invalid flow state, no valid flow state found"};
        auto& f = *flow;
        // A code issued at 1000 works up to 1300 and is refused from 1301.
        if (ctx.clock.now() - integer(f[4]) > kAuthCodeLifetimeSeconds) {
            tx.exec("DELETE FROM flow_states WHERE state = ?", {text(f[0])});
            // The commit must come before the throw, or leaving the scope would lose the delete.
            tx.commit();
            throw HttpFailure{422, "flow_state_expired", "invalid flow state, flow state has expired"};
        }
        // A mismatch throws without deleting the row, so the right verifier can still redeem the
        // code until it expires.
        if (!verifierMatches(text(f[2]), text(f[1]), verifier.get<std::string>())) {
            throw HttpFailure{400, "bad_code_verifier", "code challenge does not match previously saved code verifier"};
        }
        auto userId = text(f[3]);
        // Deleting the flow makes the code single-use. It commits together with the new session,
        // so a failure in between does not spend the code.
        tx.exec("DELETE FROM flow_states WHERE state = ?", {text(f[0])});
        // The user may have been deleted between the callback and this request.
        if (!Accounts::userExists(tx, userId)) throw HttpFailure{404, "user_not_found", "User not found"};
        auto session = Accounts::startSession(ctx, tx, userId, "oauth");
        session["provider_token"] = "sim-" + crypto::randomToken(16);
        tx.commit();
        sendJson(res, 200, session);
        return;
    }
    throw HttpFailure{400, "invalid_credentials", "unsupported_grant_type"};
}

// Without a scope the logout is global. The scope is checked before the token, so an unknown one
// gives 400 even to a caller who is not signed in.
void logout(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    if (scope != "global" && scope != "local" && scope != "others") {
        throw HttpFailure{400, "validation_failed", "Unsupported logout scope \"" + scope + "\""};
    }
    Database::Transaction tx(ctx.db);
    auto caller = Accounts::authenticate(ctx, tx, req);
    // Take sessions A, B and C with the token belonging to A: global deletes all three, local
    // deletes A, and others deletes B and C.
    for (auto& row : tx.query("SELECT id FROM sessions WHERE user_id = ?", {caller.userId})) {
        auto id = text(row[0]);
        bool isThis = id == caller.sessionId;
        if (scope == "global" || (scope == "local" && isThis) || (scope == "others" && !isThis)) {
            Accounts::deleteSession(tx, id);
        }
    }
    tx.commit();
    res.status = 204;
}

// The simulated Apple/Google consent page: it approves at once, naming the
// scripted identity or a fresh one, and sends the browser back.
void providerPage(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::string& provider) {
    auto state = req.get_param_value("state");
    auto answer = ctx.provider.takeNext(provider);
    auto callback = ctx.baseUrl + "/auth/v1/callback";
    // A scripted refusal leaves the flow row alone; callback deletes it when the error arrives
    // there.
    if (answer && !answer->error.empty()) {
        redirect(res, callback + "?" + encodeParams({{"state", state}, {"error", answer->error},
                                                     {"error_description", answer->errorDescription}}));
        return;
    }
    ProviderAnswer identity;
    if (answer) {
        identity = *answer;
    } else {
        // A new subject on each unscripted visit matches no stored identity, so an ordinary
        // sign-in creates a new user. Repeat sign-ins of one user need a scripted subject.
        identity.subject = crypto::uuid();
        identity.email = provider + "-" + identity.subject.substr(0, 8) + "@users.devbackend.test";
    }
    auto code = crypto::randomToken(16);
    Database::Transaction tx(ctx.db);
    // The IS NULL test lets the first visit win. A second visit, an unknown state or the wrong
    // provider updates no row, yet still redirects with a code; callback then refuses it, because
    // its hash is not the stored one.
    tx.exec("UPDATE flow_states SET provider_code = ?, provider_subject = ?, provider_email = ?"
            " WHERE state = ? AND provider = ? AND provider_code IS NULL",
            {crypto::sha256Hex(code), identity.subject, identity.email, state, provider});
    tx.commit();
    redirect(res, callback + "?" + encodeParams({{"state", state}, {"code", code}}));
}

// Attaches the provider identity to a user and returns that user, or the
// error code and text the callback reports.
struct Outcome {
    std::string userId;
    // Empty means success, with userId set. callback tests this field alone.
    std::string errorCode;
    std::string description;
};

// Covers three cases: linking to a given user, a known identity, and a new one. It works in the
// caller's transaction and does not commit. A refusal returns before anything is written, which
// lets callback commit its own cleanup afterwards without saving half a link.
Outcome resolveIdentity(Context& ctx, Database::Transaction& tx, const std::string& provider,
                        const std::string& subject, const std::string& email, const std::string& linkUserId) {
    auto now = ctx.clock.now();
    // Provider and subject together identify someone. The email is not used for matching here, so
    // the same email from two providers does not find the same identity.
    auto existing = tx.queryOne("SELECT user_id FROM identities WHERE provider = ? AND subject = ?", {provider, subject});
    if (!linkUserId.empty()) {
        // Linking is refused even when the identity already belongs to this user; just the
        // description differs.
        if (existing) {
            bool sameUser = text((*existing)[0]) == linkUserId;
            return {"", "identity_already_exists",
                    sameUser ? "Identity is already linked" : "Identity is already linked to another user"};
        }
        if (!Accounts::userExists(tx, linkUserId)) return {"", "user_not_found", "User not found"};
        // The user update that follows fills in the email if it is empty and the confirmation time
        // if it is NULL, so linking a second provider keeps what the first one set.
        tx.exec("INSERT INTO identities(identity_id, provider, subject, user_id, email, created_at, updated_at,"
                " last_sign_in_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {crypto::uuid(), provider, subject, linkUserId, email, now, now, now});
        // Linking keeps the user's id but ends its anonymity.
        tx.exec("UPDATE users SET is_anonymous = 0, updated_at = ?,"
                " email = CASE WHEN email = '' THEN ? ELSE email END,"
                " email_confirmed_at = COALESCE(email_confirmed_at, ?) WHERE id = ?",
                {now, email, now, linkUserId});
        return {linkUserId, "", ""};
    }
    if (existing) {
        // A returning identity gets new timestamps, but an email that differs from the stored one
        // is not saved.
        tx.exec("UPDATE identities SET last_sign_in_at = ?, updated_at = ? WHERE provider = ? AND subject = ?",
                {now, now, provider, subject});
        return {text((*existing)[0]), "", ""};
    }
    // The user comes first because the identity row needs its id.
    auto userId = Accounts::createUser(ctx, tx, false, nlohmann::json::object(), email);
    tx.exec("INSERT INTO identities(identity_id, provider, subject, user_id, email, created_at, updated_at,"
            " last_sign_in_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {crypto::uuid(), provider, subject, userId, email, now, now, now});
    return {userId, "", ""};
}

void callback(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto state = req.get_param_value("state");
    Database::Transaction tx(ctx.db);
    auto flow = tx.queryOne("SELECT provider, redirect_to, code_challenge, link_user_id, provider_code,"
                            " provider_subject, provider_email, created_at, code_hash FROM flow_states WHERE state = ?",
                            {state});
    // Refuses an unknown state, a flow older than its limit, and one that already has an auth
    // code. The null test on flow comes first, as the others dereference it. A flow created at
    // 1000 is good up to 1600.
    if (!flow || ctx.clock.now() - integer((*flow)[7]) > kOAuthStateLifetimeSeconds || !isNull((*flow)[8])) {
        // An unknown state has no stored target, so these errors go to the site URL.
        redirect(res, withQuery(ctx.siteUrl(), {{"error", "invalid_request"}, {"error_code", "bad_oauth_state"},
                                                {"error_description", "OAuth state parameter missing"}}),
                 303);
        return;
    }
    auto& f = *flow;
    auto target = text(f[1]);
    // Ends the flow for good: once the row is deleted, the same state cannot be used again and the
    // client has to start over at authorize.
    auto fail = [&](const std::string& error, const std::string& code, const std::string& description) {
        tx.exec("DELETE FROM flow_states WHERE state = ?", {state});
        tx.commit();
        redirect(res, errorRedirect(target, error, code, description));
    };
    if (req.has_param("error")) {
        // What the provider reports passes through without an error code.
        fail(req.get_param_value("error"), "", req.get_param_value("error_description"));
        return;
    }
    auto code = req.get_param_value("code");
    // The provider code is NULL until the provider page has run, so a callback that skips that
    // page fails here, as does one with the wrong code.
    if (code.empty() || isNull(f[4]) || !crypto::constantTimeEquals(crypto::sha256Hex(code), text(f[4]))) {
        fail("invalid_request", "bad_oauth_callback", "OAuth callback with missing or invalid authorization code");
        return;
    }
    // The arguments are provider, subject, email and link user. The last is NULL for an ordinary
    // sign-in and has to arrive as empty text, since resolveIdentity links whenever it is not
    // empty.
    auto outcome = resolveIdentity(ctx, tx, text(f[0]), text(f[5]), text(f[6]), text(f[3]));
    if (!outcome.errorCode.empty()) {
        // 422-class refusals travel as server_error, as the real service does.
        fail(outcome.errorCode == "user_not_found" ? "access_denied" : "server_error", outcome.errorCode,
             outcome.description);
        return;
    }
    // A stored challenge means the tokens must not travel in the URL. The browser gets a one-time
    // code, and the row stays so that token() can check the verifier against it.
    if (!isNull(f[2])) {
        auto authCode = crypto::uuid();
        // Setting code_hash also closes the state, because a second callback is turned away by the
        // check at the top.
        tx.exec("UPDATE flow_states SET user_id = ?, code_hash = ?, code_issued_at = ? WHERE state = ?",
                {outcome.userId, crypto::sha256Hex(authCode), ctx.clock.now(), state});
        tx.commit();
        redirect(res, withQuery(target, {{"code", authCode}}));
        return;
    }
    // Without a challenge the flow is finished, so the row goes in the same transaction that
    // starts the session.
    tx.exec("DELETE FROM flow_states WHERE state = ?", {state});
    auto session = Accounts::startSession(ctx, tx, outcome.userId, "oauth");
    tx.commit();
    // Tokens go in the fragment, which browsers do not send to the server. Params holds text, so
    // the two expiry numbers are converted.
    redirect(res, withFragment(target, {{"access_token", session["access_token"].get<std::string>()},
                                        {"expires_at", std::to_string(session["expires_at"].get<std::int64_t>())},
                                        {"expires_in", std::to_string(session["expires_in"].get<int>())},
                                        {"provider_token", "sim-" + crypto::randomToken(16)},
                                        {"refresh_token", session["refresh_token"].get<std::string>()},
                                        {"sb", ""},
                                        {"token_type", "bearer"}}));
}

}  // namespace

// The handlers keep a reference to ctx, which must therefore outlive the router.
void AuthRoutes::add(Router& router, Context& ctx) {
    RouteOptions browser{false, false};
    router.add("POST", "/auth/v1/signup", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) { signup(ctx, req, res); });
    router.add("POST", "/auth/v1/token", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) { token(ctx, req, res); });
    router.add("GET", "/auth/v1/user", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        Database::Transaction tx(ctx.db);
        auto caller = Accounts::authenticate(ctx, tx, req);
        sendJson(res, 200, Accounts::userJson(ctx, tx, caller.userId));
    });
    router.add("POST", "/auth/v1/logout", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) { logout(ctx, req, res); });
    router.add("GET", "/auth/v1/authorize",
               [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) { redirect(res, beginFlow(ctx, req, "")); }, browser);
    router.add("GET", "/auth/v1/user/identities/authorize", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) {
        // Declared outside the block so that the authenticating transaction has ended before
        // beginFlow opens its own on the same database.
        std::string userId;
        {
            Database::Transaction tx(ctx.db);
            userId = Accounts::authenticate(ctx, tx, req).userId;
        }
        auto url = beginFlow(ctx, req, userId);
        // A page navigation cannot carry a bearer token, so a client may fetch this route with the
        // header and receive the url as JSON to open itself. Any value other than "true"
        // redirects.
        if (req.get_param_value("skip_http_redirect") == "true") sendJson(res, 200, {{"url", url}});
        else redirect(res, url);
    });
    router.add("GET", "/auth/v1/sim/(apple|google)/authorize",
               [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { providerPage(ctx, req, res, m[1].str()); }, browser);
    router.add("GET", "/auth/v1/callback", [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch&) { callback(ctx, req, res); }, browser);
}

}  // namespace devbackend
