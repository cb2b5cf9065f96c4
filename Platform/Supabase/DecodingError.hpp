#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace supabase {

// A successful response whose body is not what the call expects. `detail`
// names what was missing or wrong, never the body itself.
class DecodingError : public foundation::Error {
public:
    explicit DecodingError(std::string detail) : detail_(std::move(detail)) {}

    const std::string& detail() const { return detail_; }

    std::string description() const override { return "DecodingError: " + detail_; }
    std::string localizedDescription() const override {
        return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    }

private:
    std::string detail_;
};

// The client cannot be built from what it was given (a URL that is not an
// http(s) URL, an empty key).
class ConfigurationError : public foundation::Error {
public:
    explicit ConfigurationError(std::string detail) : detail_(std::move(detail)) {}

    std::string description() const override { return "ConfigurationError: " + detail_; }

private:
    std::string detail_;
};

}  // namespace supabase
