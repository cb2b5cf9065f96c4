#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace devbackend {
class Server;
}

namespace vctest {

// The local backend running inside the test process on an ephemeral
// 127.0.0.1 port, with fresh random keys and an in-memory store. Control
// calls go through its HTTP control API with the admin key; a failing control
// call throws std::runtime_error.
class DevBackend {
public:
    struct Options {
        int accessTokenLifetime = 3600;       // seconds
        int refreshTokenReuseInterval = 0;    // seconds
        std::string databasePath;             // empty: in memory
    };

    // One injected failure on requests whose path starts with pathPrefix.
    struct Fault {
        std::string method = "*";
        std::string pathPrefix;
        int status = 0;               // 0: no error answer (delay or drop only)
        std::string errorCode;
        std::string message;
        int delayMs = 0;
        bool drop = false;
        int count = -1;               // requests it applies to; -1 until cleared

        static Fault error(std::string method, std::string pathPrefix, int status, std::string errorCode,
                           int count = -1);
        static Fault rateLimit(std::string method, std::string pathPrefix, int count = -1);
        static Fault delay(std::string method, std::string pathPrefix, int delayMs, int count = -1);
        static Fault dropConnection(std::string method, std::string pathPrefix, int count = -1);
    };

    DevBackend();
    explicit DevBackend(Options options);
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    const std::string& url() const;  // "http://127.0.0.1:PORT"
    const std::string& anonKey() const;
    const std::string& adminKey() const;
    const std::string& jwtSecret() const;

    void setAccessTokenLifetime(int seconds);
    void setRefreshTokenReuseInterval(int seconds);
    // Moves the backend's clock forward (tokens and codes expire sooner).
    void advanceClock(int seconds);

    // Ends the user's sessions (all sessions when userId is empty); a later
    // refresh of their tokens fails with session_not_found.
    void revokeSessions(const std::string& userId);
    void deleteUser(const std::string& userId);
    // Organisation claims of the user's next access tokens; empty clears.
    void setUserOrganization(const std::string& userId, const std::string& organizationId,
                             const std::string& organizationType);

    // The identity the simulated provider ("apple" or "google") returns on
    // its next authorization; otherwise each one gets a fresh subject.
    void setNextProviderIdentity(const std::string& provider, const std::string& subject, const std::string& email);
    // The provider's next authorization is refused with this error.
    void setNextProviderError(const std::string& provider, const std::string& error, const std::string& description);

    int injectFault(const Fault& fault);
    int injectFault(const std::string& method, const std::string& pathPrefix, int status, const std::string& errorCode,
                    int count = -1);
    void clearFaults();

    // Entries {"seq","method","path","query","status","time_ms","dropped","faulted"}, oldest first.
    nlohmann::json requestLog();
    void clearRequestLog();

    // Merges rows (an array or one object) into (schema, table), creating it.
    void seedRows(const std::string& schema, const std::string& table, const nlohmann::json& rows);
    nlohmann::json rows(const std::string& schema, const std::string& table);
    nlohmann::json users();
    // {"bucket","path","content_type","cache_control","size","owner"} per stored object.
    nlohmann::json objects();
    void reset();

    // A raw control call: method, path under /admin/v1, optional JSON body.
    nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);

private:
    std::unique_ptr<devbackend::Server> server_;
};

}  // namespace vctest
