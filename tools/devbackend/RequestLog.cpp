/*
 * Keeps a bounded, ordered record of requests that can be read out as JSON. Records and sequence
 * numbers sit in two deques that are pushed, popped and cleared together under one mutex, so an
 * index means the same request in both.
 */
#include "tools/devbackend/RequestLog.hpp"

#include <set>

namespace devbackend {

void RequestLog::add(RequestRecord record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
    seqs_.push_back(nextSeq_++);
    // With capacity 3, the fourth add drops number 1 and leaves 2 to 4.
    if (records_.size() > capacity_) {
        records_.pop_front();
        seqs_.pop_front();
    }
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    // nextSeq_ is kept, so numbers go on rising and are not reused after a clear.
    records_.clear();
    seqs_.clear();
}

nlohmann::json RequestLog::toJson() const {
    std::lock_guard lock(mutex_);
    auto out = nlohmann::json::array();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const auto& r = records_[i];
        out.push_back({{"seq", seqs_[i]},
                       {"method", r.method},
                       {"path", r.path},
                       {"query", r.query},
                       {"status", r.status},
                       {"time_ms", r.timeMillis},
                       {"dropped", r.dropped},
                       {"faulted", r.faulted}});
    }
    return out;
}

std::string RequestLog::redactQuery(const std::multimap<std::string, std::string>& params) {
    static const std::set<std::string> shown = {"grant_type", "provider", "scope", "skip_http_redirect",
                                                "select", "order", "limit", "offset", "on_conflict",
                                                "code_challenge_method"};
    std::string out;
    // The multimap iterates by name: select=id, limit=5 and x=1 come out as "limit=5&select=id&x".
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        out += name;
        if (shown.count(name)) out += "=" + value;
    }
    return out;
}

}  // namespace devbackend
