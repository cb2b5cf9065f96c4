#pragma once

namespace vccommon {

// The key, in the app's standard user defaults, of the language code the
// host's user picked in the app.
inline constexpr char currentLanguageCodeKey[] = "currentLanguageCode";

// Forgets the picked language code, so the app falls back to the device's
// language (a new user must not inherit the previous user's choice).
void resetCurrentLanguageCode();

}  // namespace vccommon
