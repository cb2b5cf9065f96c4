#pragma once

namespace vc {

// Frames each section of the full debug text: 59 equals signs.
inline constexpr char kDebugRuleLine[] = "===========================================================";
// Closes each block of the state dump: 66 hyphens.
inline constexpr char kDebugSeparatorLine[] = "------------------------------------------------------------------";

}  // namespace vc
