#pragma once

#include <exception>
#include <string>

namespace vccommon::String {

// The text a log line shows for a failure: "Error: " and the error's default
// textual form (its description()).
std::string error(const std::exception_ptr& error);
std::string error(const std::exception& error);

}  // namespace vccommon::String
