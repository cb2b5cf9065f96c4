#pragma once

#include <exception>
#include <memory>
#include <string>

namespace foundation {

// Base of every error the libraries throw. `description()` is the error's
// default textual form (what a log line shows); `localizedDescription()` is
// the user-facing text that events carry. Errors are values: copyable and
// thrown by value.
class Error : public std::exception {
public:
    Error() = default;
    // The cached what() text is not copied: it is rebuilt on demand, and not
    // touching it here keeps copies free of races with a concurrent what().
    Error(const Error&) noexcept : std::exception() {}
    Error& operator=(const Error&) noexcept { return *this; }
    ~Error() override = default;

    virtual std::string description() const = 0;
    virtual std::string localizedDescription() const { return description(); }

    // Built on first use from description(); stable for the error's lifetime.
    const char* what() const noexcept override;

private:
    mutable std::shared_ptr<const std::string> what_;
};

// A domain-and-code error, such as {"SQLBuilder", 1, "..."}.
class NSError : public Error {
public:
    NSError(std::string domain, long code, std::string message = {});

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const std::string& message() const { return message_; }

    // "Error Domain=<domain> Code=<code> "<message>"" (the message part only when set).
    std::string description() const override;
    // The message when set, else "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const override;

    bool operator==(const NSError& other) const {
        return domain_ == other.domain_ && code_ == other.code_;
    }

private:
    std::string domain_;
    long code_;
    std::string message_;
};

// Describes any exception: a foundation::Error by its description(), any
// other std::exception by what(), anything else by a fixed text.
std::string describe(const std::exception_ptr& error);
std::string describeLocalized(const std::exception_ptr& error);

}  // namespace foundation
