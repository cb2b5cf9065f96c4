#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace devbackend {

struct RequestRecord {
    std::string method;
    std::string path;    // without the query
    std::string query;   // parameter names; values only for harmless ones
    int status = 0;      // 0 when the connection was dropped
    std::int64_t timeMillis = 0;
    bool dropped = false;
    bool faulted = false;
};

// What the backend answered, for tests to count and order requests. Holds no
// token, key or body: only method, path, status and time.
class RequestLog {
public:
    explicit RequestLog(std::size_t capacity = 10000) : capacity_(capacity) {}
    void add(RequestRecord record);
    void clear();
    nlohmann::json toJson() const;

    // Keeps only parameters whose values carry no secret or user data.
    static std::string redactQuery(const std::multimap<std::string, std::string>& params);

private:
    mutable std::mutex mutex_;
    std::deque<RequestRecord> records_;
    std::size_t capacity_;
    std::int64_t nextSeq_ = 1;
    std::deque<std::int64_t> seqs_;
};

}  // namespace devbackend
