#pragma once

// Names of the notifications the cloud layer posts for the host.
namespace vccoreapi::NotificationName {

// The device's session was cleared locally; a new anonymous sign-in follows.
inline constexpr char didSignOutLocalDevice[] = "didSignOutLocalDevice";

}  // namespace vccoreapi::NotificationName
