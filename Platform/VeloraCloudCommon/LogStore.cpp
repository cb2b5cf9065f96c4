/*
 * Keeps log records in a queue bounded by capacity_, with one mutex guarding both; readers get a
 * copy of the queue.
 */
#include "VeloraCloudCommon/LogStore.hpp"

#include <utility>

namespace vccommon {

LogStore::LogStore(std::size_t capacity) : capacity_(capacity) {}

void LogStore::append(LogRecord record) {
    std::lock_guard lock(mutex_);
    // With capacity 0 the size test below would match an empty deque, and pop_front on that is
    // undefined behaviour.
    if (capacity_ == 0) {
        return;
    }
    if (records_.size() == capacity_) {
        records_.pop_front();
    }
    records_.push_back(std::move(record));
}

std::vector<LogRecord> LogStore::recent() const {
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

std::size_t LogStore::capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

void LogStore::setCapacity(std::size_t capacity) {
    std::lock_guard lock(mutex_);
    capacity_ = capacity;
    while (records_.size() > capacity_) {
        records_.pop_front();
    }
}

void LogStore::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace vccommon
