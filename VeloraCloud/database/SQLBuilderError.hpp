#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace vc {

// The row sets' refusal of a record they cannot write: domain "SQLBuilder",
// code 1, `message` as its localized description.
foundation::NSError sqlBuilderError(std::string message);

}  // namespace vc
