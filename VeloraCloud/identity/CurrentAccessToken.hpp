#pragma once

#include <string>

namespace vc {

// The access token that this device's backend calls carry. Online: the token
// of the session that the sessionEnforcing slot enforces. Offline, or when
// the enforcement finds the device offline: the stored session's token,
// whether or not it has expired (that is for the backend to say once the
// device is back online). Throws VeloraCloudError::offlineWithoutSession when
// neither yields a token, InternalError::sessionFailure when the slot is
// empty, and the enforcement's other failures unchanged.
std::string currentAccessToken();

}  // namespace vc
