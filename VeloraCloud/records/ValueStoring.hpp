#pragma once

#include <optional>
#include <string>

namespace vc {

// One kind of value kept under fixed keys of a persistent store. Each
// operation may throw; callers decide how a failure is logged and reported.
// Implementations must be callable from any thread, also concurrently.
template <typename T>
class ValueStoring {
public:
    virtual ~ValueStoring() = default;

    // The value under `key`, or none when the key holds nothing.
    virtual std::optional<T> object(const std::string& key) const = 0;
    virtual void set(const T& value, const std::string& key) = 0;
    virtual void removeObject(const std::string& key) = 0;
};

}  // namespace vc
