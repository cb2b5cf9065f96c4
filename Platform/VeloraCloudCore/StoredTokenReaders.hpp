#pragma once

#include <optional>
#include <string>

namespace vccore {

// Claims of the stored session's access token (SessionRecorder::shared()).
// None when no session is stored or the claim cannot be read; never throws.
std::optional<std::string> userIdFromJWT();
std::optional<bool> isAnonymousFromJWT();

}  // namespace vccore
