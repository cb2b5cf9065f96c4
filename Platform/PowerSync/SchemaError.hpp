#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace powersync {

// A table definition that cannot be turned into a table.
class SchemaError : public foundation::Error {
public:
    explicit SchemaError(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }
    std::string description() const override { return "Invalid schema: " + message_; }

private:
    std::string message_;
};

}  // namespace powersync
