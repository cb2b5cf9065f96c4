#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace devbackend {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;                 // 0 picks a free port
    std::string databasePath;     // empty: in memory
    // Empty keys are replaced by fresh random ones at construction; read the
    // values in use back through Server::settings().
    std::string anonKey;
    std::string jwtSecret;
    std::string adminKey;
    int accessTokenLifetimeSeconds = 3600;
    // How long after rotation an older refresh token is still accepted (the
    // immediate parent always is). 0 matches the open-source default.
    int refreshTokenReuseIntervalSeconds = 0;
    // Where unlisted redirect targets go; empty means this server's own URL.
    std::string siteUrl;
    // Redirect targets accepted besides the app's login callback and loopback
    // URLs, as URL prefixes.
    std::vector<std::string> redirectAllowList;
    // Schemas that answer even before any of their tables is seeded.
    std::vector<std::string> exposedSchemas = {"public", "vel_user_core"};
    // Tables, as "schema.table", whose row-level policy is the hosted
    // backend's for user-owned data, each with the column naming the owner
    // ("user_id", or "id" where the row's id is the user's): a signed-in
    // user sees and writes only rows they own, and the API key alone sees
    // none. Shared profiles and organisation memberships are read by the
    // organisation's other members, so they are not listed.
    std::map<std::string, std::string> userOwnedTables = {
        {"vel_user_core.device", "user_id"},
        {"vel_user_core.device_session", "user_id"},
        {"vel_user_core.installation", "user_id"},
        {"vel_user_core.media_source_attribution", "user_id"},
        {"vel_user_core.user_engine", "user_id"},
        {"vel_user_core.user_profile", "id"},
    };
    std::size_t maxJsonBodyBytes = 1024 * 1024;
    std::size_t maxObjectBytes = 8 * 1024 * 1024;
    // The most connections served at once: each open connection holds a
    // thread (started when one is needed) while it waits for its next
    // request. Connections past this wait for one to close.
    int workerThreads = 256;
};

struct Context;

// The local backend: auth, REST, RPC, storage and the control API over HTTP
// on one port. start() returns once connections are accepted.
class Server {
public:
    explicit Server(Settings settings = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void start();
    // Safe to call more than once, and from a signal-waiting thread.
    void stop();

    int port() const;
    // "http://HOST:PORT", valid after start().
    const std::string& url() const;
    // The settings in use, random keys filled in.
    const Settings& settings() const;

private:
    void warmUp();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devbackend
