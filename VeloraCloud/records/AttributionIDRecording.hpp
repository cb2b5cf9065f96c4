#pragma once

#include <optional>
#include <stop_token>

#include "Foundation/UUID.hpp"

namespace vc {

// The attribution identifier as the host reads and writes it.
class AttributionIDRecording {
public:
    virtual ~AttributionIDRecording() = default;

    // The stored identifier, created and stored when none can be read.
    virtual std::optional<foundation::UUID> getValue(int retryCount, std::stop_token stop = {}) = 0;
    // Stores `value`; none removes the identifier, so the next read creates a new one.
    virtual void setValue(const std::optional<foundation::UUID>& value) = 0;
};

}  // namespace vc
