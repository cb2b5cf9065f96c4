/*
 * Registers a logger observer that copies each record into a mutex-guarded list, which the query
 * methods read as snapshots.
 */
#include "LogCapture.hpp"

#include <algorithm>

namespace vctest {

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
    // The observer shares ownership of the list, so the list outlives this object if the callback
    // does.
    observer_ = vccommon::VelLogger::addObserver([lines = lines_](const vccommon::LogRecord& record) {
        std::lock_guard lock(lines->mutex);
        lines->records.push_back(record);
    });
}

LogCapture::~LogCapture() { vccommon::VelLogger::removeObserver(observer_); }

std::vector<vccommon::LogRecord> LogCapture::records() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->records;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> texts;
    // Iterates over a copy, so text() runs without the lock held.
    for (const auto& record : records()) {
        texts.push_back(record.text());
    }
    return texts;
}

bool LogCapture::hasMessage(const std::string& message) const {
    // One named copy is needed because begin and end must come from the same vector.
    const auto all = records();
    return std::any_of(all.begin(), all.end(), [&](const auto& record) { return record.message == message; });
}

}  // namespace vctest
