#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace deviceservices {

// One fact about the device: read from the system at each get() unless a
// host or test has set a value, which then holds until reset(). Thread-safe;
// the system is read with no lock held.
template <typename T>
class SystemFact {
public:
    explicit SystemFact(std::function<T()> readSystem) : readSystem_(std::move(readSystem)) {}

    SystemFact(const SystemFact&) = delete;
    SystemFact& operator=(const SystemFact&) = delete;

    T get() const {
        {
            std::lock_guard lock(mutex_);
            if (value_) {
                return *value_;
            }
        }
        return readSystem_();
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Back to the system's value.
    void reset() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

private:
    const std::function<T()> readSystem_;
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace deviceservices
