#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace powersync {

// A failure of the database: SQLite's own message with its extended result
// code, described as "<message> (code <code>)", for example
// "UNIQUE constraint failed: t.id (code 1555)". Misuse of the client (a
// closed database, a missing column, a wrong parameter count) uses the
// matching SQLite code too, so callers need only one error type.
class SqliteError : public foundation::Error {
public:
    SqliteError(std::string message, int extendedCode) : message_(std::move(message)), code_(extendedCode) {}

    const std::string& message() const { return message_; }
    // The extended result code; `code() & 0xff` is the primary one.
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }

    std::string description() const override { return message_ + " (code " + std::to_string(code_) + ")"; }

private:
    std::string message_;
    int code_;
};

}  // namespace powersync
