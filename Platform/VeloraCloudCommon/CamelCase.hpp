#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vccommon {

// Turns a camel-case key into lower snake case: a new word starts at each
// capital that follows a lower-case letter or digit, and at the last capital
// of a run that is followed by a lower-case letter ("myURLValue" gives
// "my_url_value"). Keys already in snake case come out unchanged, leading and
// trailing underscores included. None for the empty text and for anything
// that is not a key (a character other than an ASCII letter, digit or "_").
std::optional<std::string> camelCaseToSnakeCase(std::string_view key);

}  // namespace vccommon
