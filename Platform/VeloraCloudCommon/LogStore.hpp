#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "VeloraCloudCommon/LogRecord.hpp"

namespace vccommon {

// The most recent log lines, oldest first, for the debug log dump. Bounded:
// once full, each new line pushes out the oldest, so a chatty caller cannot
// grow memory without end. Thread-safe.
class LogStore {
public:
    static constexpr std::size_t defaultCapacity = 1000;

    explicit LogStore(std::size_t capacity = defaultCapacity);

    void append(LogRecord record);
    std::vector<LogRecord> recent() const;
    std::size_t capacity() const;
    // Drops the oldest lines when shrinking; a capacity of 0 keeps nothing.
    void setCapacity(std::size_t capacity);
    void clear();

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<LogRecord> records_;
};

}  // namespace vccommon
