#pragma once

#include "tools/devbackend/Context.hpp"
#include "tools/devbackend/HttpSupport.hpp"
#include "tools/devbackend/Jwt.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devbackend {

// A user's access as proven by a bearer token.
struct Caller {
    std::string userId;
    std::string sessionId;
    nlohmann::json claims;
};

// Users, identities, sessions and refresh tokens. Refresh tokens are never
// stored: the database keeps their SHA-256, and the text is re-derived from
// the session and its rotation counter when it has to be handed out again.
class Accounts {
public:
    static void createSchema(Database::Transaction& tx);

    static std::string createUser(Context& ctx, Database::Transaction& tx, bool anonymous,
                                  const nlohmann::json& userMetadata, const std::string& email);
    static nlohmann::json userJson(Context& ctx, Database::Transaction& tx, const std::string& userId);
    static bool userExists(Database::Transaction& tx, const std::string& userId);
    // Throws HttpFailure 409 "23503" (a row's user does not exist), the answer
    // to any write of a row for a user who is gone.
    static void requireUser(Database::Transaction& tx, const std::string& userId);
    static void deleteUser(Database::Transaction& tx, const std::string& userId);

    // A new session and its first tokens, as the session response body.
    static nlohmann::json startSession(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                       const std::string& amrMethod);
    // Rotation with reuse detection; throws HttpFailure with the auth codes.
    static nlohmann::json refresh(Context& ctx, Database::Transaction& tx, const std::string& refreshToken);

    // Full check as the auth service does it: signature, expiry, subject,
    // user and live session. Throws HttpFailure.
    static Caller authenticate(Context& ctx, Database::Transaction& tx, const httplib::Request& req);
    // The check the REST and storage services do: a valid signed token with
    // a subject; sessions are not consulted. None unless it is a valid user
    // token; `verdict` then says what was wrong (valid: no subject).
    static std::optional<Caller> verifyUserToken(Context& ctx, const std::string& token, jwt::Verdict& verdict);

    static void deleteSession(Database::Transaction& tx, const std::string& sessionId);
    // Ends sessions but keeps their refresh tokens, so a later refresh finds
    // the token and reports the session gone. Empty user id: every session.
    static int revokeSessions(Database::Transaction& tx, const std::string& userId);
    static void setOrganization(Database::Transaction& tx, const std::string& userId,
                                const nlohmann::json& organizationId, const nlohmann::json& organizationType);

    static std::string accessToken(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                   const std::string& sessionId, std::int64_t& expiresAt);

private:
    static std::string refreshTokenText(Context& ctx, const std::string& sessionId, std::int64_t counter);
    static nlohmann::json sessionResponse(Context& ctx, Database::Transaction& tx, const std::string& userId,
                                          const std::string& sessionId, std::int64_t counter);
};

}  // namespace devbackend
