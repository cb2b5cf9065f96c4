#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace velinjected {

// One dependency slot. It either starts empty or holds a default that is built
// once, on first use, under a once guard (so 16 concurrent first readers build
// it once). Writing a slot replaces its value for every holder: holders keep the
// slot, not the value, and look it up at each use. Reads and writes are locked,
// and the lock is never held while a default is being built or a value used.
//
// Declare each slot as a never-destroyed static (`static auto& slot = *new
// Slot<T>(...)`): background tasks may still use it while the process exits.
template <typename T>
class Slot {
public:
    using Factory = std::function<T()>;

    // A slot that starts empty: get() yields T{} (an empty pointer or optional).
    Slot() = default;
    // A slot whose default `factory` builds on first use.
    explicit Slot(Factory factory) : factory_(std::move(factory)) {}

    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    T get() {
        ensureDefault();
        std::lock_guard lock(mutex_);
        return value_ ? *value_ : T{};
    }

    void set(T value) {
        // A write before the first read still builds the default first, so a
        // default with side effects (subscriptions, timers) behaves the same
        // whichever happens first.
        ensureDefault();
        std::optional<T> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(value_, std::optional<T>(std::move(value)));
        }
        // The value set before goes only now, outside the lock: its
        // destructor may wait for a thread that is reading this slot.
    }

    // Runs `change` on the current value under the slot's lock; `change` must
    // not touch this slot.
    template <typename Change>
    void modify(Change&& change) {
        ensureDefault();
        std::lock_guard lock(mutex_);
        if (!value_) {
            value_ = T{};
        }
        change(*value_);
    }

    // Forgets the value and the built default; the next use builds it again.
    void resetForTesting() {
        std::optional<T> previous;
        {
            std::lock_guard buildLock(buildMutex_);
            std::lock_guard lock(mutex_);
            previous = std::exchange(value_, std::nullopt);
            built_ = false;
            builtFast_.store(false, std::memory_order_release);
        }
    }

private:
    void ensureDefault() {
        if (!factory_ || builtFast_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard buildLock(buildMutex_);
        {
            std::lock_guard lock(mutex_);
            if (built_) {
                return;
            }
        }
        T built = factory_();
        std::lock_guard lock(mutex_);
        if (!built_) {
            value_ = std::move(built);
            built_ = true;
            builtFast_.store(true, std::memory_order_release);
        }
    }

    Factory factory_;
    std::mutex buildMutex_;
    std::mutex mutex_;
    std::optional<T> value_;
    bool built_ = false;
    std::atomic<bool> builtFast_{false};
};

// Holds a slot and resolves it at each use, like a property wrapper.
template <typename T>
class Injected {
public:
    explicit Injected(Slot<T>& (*accessor)()) : accessor_(accessor) {}

    T get() const { return accessor_().get(); }
    T operator*() const { return get(); }
    Slot<T>& slot() const { return accessor_(); }

private:
    Slot<T>& (*accessor_)();
};

}  // namespace velinjected
