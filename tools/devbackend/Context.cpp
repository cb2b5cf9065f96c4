/*
 * Builds the state that the routes share and implements two small thread-safe helpers, one holding
 * scripted provider answers and one holding a stop flag that timed waits watch. Construction fills
 * in missing keys, opens the database, then creates the tables and loads or creates the
 * refresh-token key in a single transaction. Each helper guards its state with its own mutex.
 */
#include "tools/devbackend/Context.hpp"

#include "tools/devbackend/Accounts.hpp"
#include "tools/devbackend/Crypto.hpp"
#include "tools/devbackend/RowStore.hpp"
#include "tools/devbackend/StorageRoutes.hpp"

namespace devbackend {

void ProviderScript::setNext(const std::string& provider, ProviderAnswer answer) {
    std::lock_guard lock(mutex_);
    next_[provider] = std::move(answer);
}

void ProviderScript::clear() {
    std::lock_guard lock(mutex_);
    next_.clear();
}

// Moves the answer out before erasing its entry, so a second call without a new setNext yields
// nullopt.
std::optional<ProviderAnswer> ProviderScript::takeNext(const std::string& provider) {
    std::lock_guard lock(mutex_);
    auto it = next_.find(provider);
    if (it == next_.end()) return std::nullopt;
    auto answer = std::move(it->second);
    next_.erase(it);
    return answer;
}

void StopSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

void StopSignal::reset() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

bool StopSignal::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so a stop raised before the call gives false at
    // once, and a spurious wakeup just goes on waiting.
    return !cv_.wait_for(lock, duration, [this] { return stopped_; });
}

namespace {

Settings withKeys(Settings s) {
    if (s.anonKey.empty()) s.anonKey = "sb_publishable_" + crypto::randomToken(24);
    if (s.jwtSecret.empty()) s.jwtSecret = crypto::randomToken(32);
    if (s.adminKey.empty()) s.adminKey = crypto::randomToken(32);
    return s;
}

}  // namespace

// Members initialize in declaration order, so db and both atomics read settings after withKeys has
// completed them.
Context::Context(Settings s)
    : settings(withKeys(std::move(s))),
      db(settings.databasePath),
      accessTokenLifetime(settings.accessTokenLifetimeSeconds),
      refreshReuseInterval(settings.refreshTokenReuseIntervalSeconds) {
    Database::Transaction tx(db);
    tx.exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL)");
    Accounts::createSchema(tx);
    RowStore::createSchema(tx);
    StorageRoutes::createSchema(tx);
    tx.exec("CREATE TABLE IF NOT EXISTS flow_states(state TEXT PRIMARY KEY, provider TEXT NOT NULL,"
            " redirect_to TEXT NOT NULL, code_challenge TEXT, code_challenge_method TEXT, link_user_id TEXT,"
            " provider_code TEXT, provider_subject TEXT, provider_email TEXT, user_id TEXT, code_hash TEXT UNIQUE,"
            " created_at INTEGER NOT NULL, code_issued_at INTEGER)");
    auto key = tx.queryOne("SELECT value FROM meta WHERE key = 'refresh_token_key'");
    if (key) {
        refreshTokenKey = text((*key)[0]);
    } else {
        refreshTokenKey = crypto::randomBytes(32);
        // Stored as a Blob because random bytes may hold zeros or invalid UTF-8; with a database
        // file, the next start loads the same key.
        tx.exec("INSERT INTO meta(key, value) VALUES ('refresh_token_key', ?)", {Blob{refreshTokenKey}});
    }
    tx.commit();
}

}  // namespace devbackend
