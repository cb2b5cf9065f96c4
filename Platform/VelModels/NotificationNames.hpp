#pragma once

// Names of the notifications the debug tools post for the host.
namespace velmodels::NotificationName {

inline constexpr char showHUD[] = "showHUD";
inline constexpr char hideHUD[] = "hideHUD";

}  // namespace velmodels::NotificationName
