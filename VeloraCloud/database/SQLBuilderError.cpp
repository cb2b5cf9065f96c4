/*
 * Wraps a refusal text in an NSError, moving the string in.
 */
#include "VeloraCloud/database/SQLBuilderError.hpp"

#include <utility>

namespace vc {

foundation::NSError sqlBuilderError(std::string message) {
    return foundation::NSError("SQLBuilder", 1, std::move(message));
}

}  // namespace vc
