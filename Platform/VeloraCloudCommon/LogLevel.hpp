#pragma once

#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>

namespace vccommon {

// How serious a log line is: four plain levels, mildest first, then the error
// level, which carries the error it reports.
class LogLevel {
public:
    enum class Kind : std::uint8_t { debug, info, notice, warning, error };

    static LogLevel debug() { return LogLevel(Kind::debug); }
    static LogLevel info() { return LogLevel(Kind::info); }
    static LogLevel notice() { return LogLevel(Kind::notice); }
    static LogLevel warning() { return LogLevel(Kind::warning); }
    static LogLevel error(std::exception_ptr error) { return LogLevel(Kind::error, std::move(error)); }
    // Copies `error` as the static type E: pass the most derived type, or use
    // the exception_ptr form inside a catch block (std::current_exception()).
    template <typename E>
    static LogLevel error(const E& error) {
        return LogLevel(Kind::error, std::make_exception_ptr(error));
    }

    Kind kind() const { return kind_; }
    // The carried error of the error level; empty otherwise.
    const std::exception_ptr& error() const { return error_; }

    static std::string_view name(Kind kind);

private:
    explicit LogLevel(Kind kind, std::exception_ptr error = nullptr) : kind_(kind), error_(std::move(error)) {}

    Kind kind_;
    std::exception_ptr error_;
};

}  // namespace vccommon
