#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "PowerSync/PowerSyncDatabase.hpp"

namespace vc {

// Where the host hands over its local analytics database, and where setup
// keeps the analytics upload connector alive for the life of the process.
class AnalyticsDatabaseHolder final {
public:
    // A value that any thread may read or replace. A replaced value is
    // released after the lock is let go, so its destructor may take time.
    template <class T>
    class Property {
    public:
        T get() const {
            std::lock_guard lock(mutex_);
            return value_;
        }
        void set(T value) {
            {
                std::lock_guard lock(mutex_);
                std::swap(value_, value);
            }
        }

    private:
        mutable std::mutex mutex_;
        T value_{};
    };

    // Built once, on first use; never destroyed.
    static AnalyticsDatabaseHolder& shared();

    AnalyticsDatabaseHolder(const AnalyticsDatabaseHolder&) = delete;
    AnalyticsDatabaseHolder& operator=(const AnalyticsDatabaseHolder&) = delete;

    // The queue of analytics events; read by the upload connector at every
    // tick, so a database set later is used from the next tick on.
    Property<std::shared_ptr<powersync::PowerSyncDatabase>> database;
    // The upload connector, or whatever object the host keeps here instead.
    Property<std::shared_ptr<void>> connector;

private:
    AnalyticsDatabaseHolder() = default;
};

}  // namespace vc
