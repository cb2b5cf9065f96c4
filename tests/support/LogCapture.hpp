#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VeloraCloudCommon/VelLogger.hpp"

namespace vctest {

// Collects every line logged (from any thread) while the object is alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<vccommon::LogRecord> records() const;
    // Each record's text(), in logging order.
    std::vector<std::string> lines() const;
    // Whether some line carries exactly `message`.
    bool hasMessage(const std::string& message) const;

private:
    struct Lines {
        std::mutex mutex;
        std::vector<vccommon::LogRecord> records;
    };
    std::shared_ptr<Lines> lines_;
    vccommon::VelLogger::ObserverId observer_;
};

}  // namespace vctest
