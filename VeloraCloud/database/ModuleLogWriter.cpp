/*
 * Translates the sync database's log lines into module logger calls, with the line's tag as the
 * class prefix. The severity picks the level, and for errors the message is also wrapped as an
 * exception, since the error level carries one.
 */
#include "VeloraCloud/database/ModuleLogWriter.hpp"

#include <exception>
#include <string>

#include "Foundation/Error.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"

namespace vc {

namespace {

// What an error line of the sync database hands to the host: its message.
class SyncDatabaseError : public foundation::Error {
public:
    // Owns its text, because the exception can outlive the string view that the line arrived in.
    explicit SyncDatabaseError(std::string message) : message_(std::move(message)) {}
    std::string description() const override { return message_; }

private:
    std::string message_;
};

vccommon::LogLevel levelFor(powersync::LogSeverity severity, std::string_view message) {
    switch (severity) {
        case powersync::LogSeverity::verbose:
        case powersync::LogSeverity::debug: return vccommon::LogLevel::debug();
        case powersync::LogSeverity::info: return vccommon::LogLevel::info();
        case powersync::LogSeverity::warning: return vccommon::LogLevel::warning();
        // Leaves the switch for the error return below, which also catches a severity outside the
        // listed ones.
        case powersync::LogSeverity::error: break;
    }
    return vccommon::LogLevel::error(std::make_exception_ptr(SyncDatabaseError(std::string(message))));
}

}  // namespace

void ModuleLogWriter::write(powersync::LogSeverity severity, std::string_view tag, std::string_view message) {
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix(tag, methodName, std::string(message), levelFor(severity, message));
    }
}

}  // namespace vc
