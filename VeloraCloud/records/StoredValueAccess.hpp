#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "VeloraCloud/records/ValueStoring.hpp"

namespace vc {

// How a value collection names and reports a failed access to its store:
// one log line under the class prefix, then one event through the chosen
// sink slot (skipped while the slot is empty).
struct StoreFailureReporting {
    enum class Channel { trackError, trackEvent };

    std::string_view classPrefix;
    const char* getEventName;
    const char* setEventName;
};

void reportStoreFailure(const StoreFailureReporting& reporting, StoreFailureReporting::Channel channel,
                        std::string_view methodName, const char* eventName, const std::exception_ptr& error);

// The value under `key`; none when the key holds nothing or the read failed
// (the failure is reported).
template <typename T>
std::optional<T> readStoredValue(const ValueStoring<T>& store, const std::string& key,
                                 const StoreFailureReporting& reporting, StoreFailureReporting::Channel channel) {
    try {
        return store.object(key);
    } catch (...) {
        reportStoreFailure(reporting, channel, "get " + key, reporting.getEventName, std::current_exception());
        return std::nullopt;
    }
}

// Stores `value` under `key`. None writes nothing: values are removed only by
// deleting their keys from the suite. A failed write keeps the old value and
// is reported.
template <typename T>
void writeStoredValue(ValueStoring<T>& store, const std::string& key, const std::optional<T>& value,
                      const StoreFailureReporting& reporting, StoreFailureReporting::Channel channel) {
    if (!value) {
        return;
    }
    try {
        store.set(*value, key);
    } catch (...) {
        reportStoreFailure(reporting, channel, "set " + key, reporting.setEventName, std::current_exception());
    }
}

}  // namespace vc
