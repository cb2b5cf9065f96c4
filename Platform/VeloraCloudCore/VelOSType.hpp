#pragma once

#include <cstdint>
#include <string>

namespace vccore {

// The operating systems the maker's apps run on. `linuxOS` (index 2) is the
// platform this library is built for.
enum class VelOSType : std::uint8_t { androidOS, iOS, linuxOS, macOS, windowsOS };

inline constexpr VelOSType currentOSType = VelOSType::linuxOS;

// "android", "ios", "linux", "macos", "windows".
std::string description(VelOSType type);
// The running machine's hardware name (uname's machine, such as "x86_64") for
// the current platform; "unknown" for the others or when the system does not say.
std::string deviceCode(VelOSType type);

// The running kernel's release (uname's release), or "unknown".
std::string getOSVersion();

}  // namespace vccore
