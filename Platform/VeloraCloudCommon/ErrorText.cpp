/*
 * Prefixes an error's text for logging. A caught exception that is a foundation::Error gives its
 * description(); any other std::exception gives its what() text.
 */
#include "VeloraCloudCommon/ErrorText.hpp"

#include "Foundation/Error.hpp"

namespace vccommon::String {

namespace {
constexpr char prefix[] = "Error: ";
}

std::string error(const std::exception_ptr& error) { return prefix + foundation::describe(error); }

std::string error(const std::exception& error) {
    if (const auto* known = dynamic_cast<const foundation::Error*>(&error)) {
        return prefix + known->description();
    }
    return prefix + std::string(error.what());
}

}  // namespace vccommon::String
