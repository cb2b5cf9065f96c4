/*
 * Holds the failures that the control API injects and matches requests against them.
 * Fault::fromJson validates the JSON form, add stores the fault under a new id, and take picks the
 * first live match and returns a copy for the caller to act on. One mutex covers the list and the
 * id counter, so use counts stay exact when requests run in parallel.
 */
#include "tools/devbackend/FaultTable.hpp"

#include <stdexcept>

namespace devbackend {

// Text and integer fields that are missing or null keep the struct's defaults. Checks on combined
// fields come last, because rate_limit can still change the status.
Fault Fault::fromJson(const nlohmann::json& body) {
    if (!body.is_object()) throw std::invalid_argument("fault must be a JSON object");
    Fault fault;
    auto textField = [&](const char* key, std::string& out) {
        if (!body.contains(key) || body[key].is_null()) return;
        if (!body[key].is_string()) throw std::invalid_argument(std::string(key) + " must be text");
        out = body[key].get<std::string>();
    };
    auto intField = [&](const char* key, int& out, int min, int max) {
        if (!body.contains(key) || body[key].is_null()) return;
        if (!body[key].is_number_integer()) throw std::invalid_argument(std::string(key) + " must be an integer");
        // Read as long long so that the range is checked before the narrowing cast to int.
        auto v = body[key].get<long long>();
        if (v < min || v > max) throw std::invalid_argument(std::string(key) + " out of range");
        out = static_cast<int>(v);
    };
    textField("method", fault.method);
    textField("path_prefix", fault.pathPrefix);
    textField("error_code", fault.errorCode);
    textField("message", fault.message);
    intField("status", fault.status, 0, 599);
    intField("delay_ms", fault.delayMs, 0, 120000);
    intField("count", fault.remaining, -1, 1000000);
    if (body.contains("drop")) {
        if (!body["drop"].is_boolean()) throw std::invalid_argument("drop must be a boolean");
        fault.drop = body["drop"].get<bool>();
    }
    // Shorthand that replaces any given status with 429 but keeps an explicit error_code or
    // message.
    if (body.value("rate_limit", false)) {
        fault.status = 429;
        if (fault.errorCode.empty()) fault.errorCode = "over_request_rate_limit";
        if (fault.message.empty()) fault.message = "Request rate limit reached";
    }
    if (fault.pathPrefix.empty() || fault.pathPrefix[0] != '/') throw std::invalid_argument("path_prefix must start with /");
    if (fault.pathPrefix.rfind("/admin/", 0) == 0) throw std::invalid_argument("the control API cannot be faulted");
    // Zero passes because it means no error answer; 1 to 399 are refused.
    if (fault.status != 0 && fault.status < 400) throw std::invalid_argument("status must be an error status");
    // A body with only a path_prefix ends here, since it sets no status, drop or delay.
    if (fault.status == 0 && !fault.drop && fault.delayMs == 0) throw std::invalid_argument("fault does nothing");
    if (fault.remaining == 0) throw std::invalid_argument("count must be positive, or -1 for until cleared");
    if (fault.message.empty() && fault.status != 0) fault.message = "Injected failure";
    return fault;
}

nlohmann::json Fault::toJson() const {
    return {{"id", id},           {"method", method},      {"path_prefix", pathPrefix},
            {"status", status},   {"error_code", errorCode}, {"message", message},
            {"delay_ms", delayMs}, {"drop", drop},          {"count", remaining},
            {"applied", applied}};
}

// Overwrites any id in the argument. Clearing the table does not restart the counter, so later
// faults do not reuse the ids of cleared ones.
int FaultTable::add(Fault fault) {
    std::lock_guard lock(mutex_);
    fault.id = nextId_++;
    faults_.push_back(fault);
    return fault.id;
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Faults are tried in the order added, and at most one applies per request. With count 2, the
// first two matching requests use it and the third falls through to a later fault or to nullopt.
std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto& fault : faults_) {
        // Used-up faults stay in the list so that list() still reports their applied count.
        if (fault.remaining == 0) continue;
        if (fault.method != "*" && fault.method != method) continue;
        if (path.rfind(fault.pathPrefix, 0) != 0) continue;
        // Leaves -1 alone, which keeps the fault active until clear.
        if (fault.remaining > 0) --fault.remaining;
        ++fault.applied;
        return fault;
    }
    return std::nullopt;
}

nlohmann::json FaultTable::list() const {
    std::lock_guard lock(mutex_);
    auto out = nlohmann::json::array();
    for (const auto& fault : faults_) out.push_back(fault.toJson());
    return out;
}

}  // namespace devbackend
