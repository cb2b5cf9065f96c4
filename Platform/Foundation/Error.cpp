/*
 * Turns errors into text. The what() method caches the result of description(), NSError builds its
 * texts from domain, code and message, and the describe functions rethrow a stored exception to
 * find out its type.
 */
#include "Foundation/Error.hpp"

#include <mutex>

namespace foundation {

const char* Error::what() const noexcept {
    // Rarely called (std::terminate, foreign catch sites), so one lock for all errors is enough.
    static std::mutex guard;
    std::lock_guard lock(guard);
    // The text is built once and kept in what_, so the returned pointer doesn't refer to a
    // temporary.
    if (!what_) {
        try {
            what_ = std::make_shared<const std::string>(description());
        } catch (...) {
            // An exception leaving a noexcept function would end the process. The literal needs no
            // allocation, and what_ stays empty, so a later call tries again.
            return "foundation::Error";
        }
    }
    return what_->c_str();
}

NSError::NSError(std::string domain, long code, std::string message)
    : domain_(std::move(domain)), code_(code), message_(std::move(message)) {}

std::string NSError::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_);
    if (!message_.empty()) {
        text += " \"" + message_ + "\"";
    }
    return text;
}

std::string NSError::localizedDescription() const {
    if (!message_.empty()) {
        return message_;
    }
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

namespace {
template <typename Describe>
std::string describeWith(const std::exception_ptr& error, Describe describeError) {
    // Rethrowing a null exception_ptr is undefined, so it is handled first.
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return describeError(e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
}  // namespace

std::string describe(const std::exception_ptr& error) {
    return describeWith(error, [](const Error& e) { return e.description(); });
}

std::string describeLocalized(const std::exception_ptr& error) {
    return describeWith(error, [](const Error& e) { return e.localizedDescription(); });
}

}  // namespace foundation
