#pragma once

// Names of the notifications the framework posts for the host when the
// device's identity changes.
namespace vc::NotificationName {

// A new anonymous session was stored. Posted on the thread that signed in.
inline constexpr char didCompleteAnonymousSignIn[] = "didCompleteAnonymousSignIn";
// A local sign-out ended with a new anonymous session. Posted on the main queue.
inline constexpr char didCompleteSignOutLocalDevice[] = "didCompleteSignOutLocalDevice";

}  // namespace vc::NotificationName
