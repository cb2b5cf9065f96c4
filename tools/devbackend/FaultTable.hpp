#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devbackend {

// A failure the control API asked for on a route: answer with a status and
// error code, wait first, or close the connection without answering.
struct Fault {
    int id = 0;
    std::string method = "*";     // "*" matches every method
    std::string pathPrefix;
    int status = 0;               // 0: no error answer (delay only, or drop)
    std::string errorCode;
    std::string message;
    int delayMs = 0;
    bool drop = false;
    int remaining = -1;           // requests it still applies to; -1 until cleared
    int applied = 0;

    // Reads the control API's form; throws std::invalid_argument on bad input.
    static Fault fromJson(const nlohmann::json& body);
    nlohmann::json toJson() const;
};

class FaultTable {
public:
    int add(Fault fault);
    void clear();
    // The first live fault matching the request, counted as applied.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    nlohmann::json list() const;

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    int nextId_ = 1;
};

}  // namespace devbackend
