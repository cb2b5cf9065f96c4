#pragma once

#include "Foundation/Error.hpp"

#include <stop_token>
#include <string>

namespace runtime {

// Thrown by waits that were cancelled through their stop token.
class CancellationError : public foundation::Error {
public:
    std::string description() const override { return "CancellationError()"; }
};

// Throws CancellationError when `token` has been asked to stop.
void checkCancellation(const std::stop_token& token);

}  // namespace runtime
