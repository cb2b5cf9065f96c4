#pragma once

#include "tools/devbackend/Clock.hpp"
#include "tools/devbackend/Database.hpp"
#include "tools/devbackend/FaultTable.hpp"
#include "tools/devbackend/RequestLog.hpp"
#include "tools/devbackend/Server.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devbackend {

// What the simulated sign-in provider answers on its next authorization.
struct ProviderAnswer {
    std::string subject;
    std::string email;
    std::string error;             // set: the provider refuses instead
    std::string errorDescription;
};

class ProviderScript {
public:
    void setNext(const std::string& provider, ProviderAnswer answer);
    void clear();
    // The scripted answer for this provider, used once; else none.
    std::optional<ProviderAnswer> takeNext(const std::string& provider);

private:
    std::mutex mutex_;
    std::map<std::string, ProviderAnswer> next_;
};

// Lets injected delays end early when the server stops.
class StopSignal {
public:
    void raise();
    void reset();
    // False when stopped before the time ran out.
    bool sleepFor(std::chrono::milliseconds duration);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

// Everything the routes share.
struct Context {
    explicit Context(Settings s);

    Settings settings;
    std::string baseUrl;
    Database db;
    Clock clock;
    FaultTable faults;
    RequestLog log;
    ProviderScript provider;
    StopSignal stop;
    std::atomic<int> accessTokenLifetime;
    std::atomic<int> refreshReuseInterval;
    std::string refreshTokenKey;  // derives refresh-token texts; kept in the database

    std::string siteUrl() const { return settings.siteUrl.empty() ? baseUrl + "/" : settings.siteUrl; }
};

}  // namespace devbackend
