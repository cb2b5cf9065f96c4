/*
 * Turns operating systems into text and asks uname afresh on each call, with one shared "unknown"
 * as the fallback.
 */
#include "VeloraCloudCore/VelOSType.hpp"

#include <sys/utsname.h>

#include "VelModels/Strings.hpp"

namespace vccore {

std::string description(VelOSType type) {
    switch (type) {
        case VelOSType::androidOS: return "android";
        case VelOSType::iOS: return "ios";
        case VelOSType::linuxOS: return "linux";
        case VelOSType::macOS: return "macos";
        case VelOSType::windowsOS: return "windows";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return velmodels::String::unknown;
}

std::string deviceCode(VelOSType type) {
    struct utsname names {};
    // The type is tested first, so another platform never gets this machine's name.
    if (type != currentOSType || ::uname(&names) != 0 || names.machine[0] == '\0') {
        return velmodels::String::unknown;
    }
    return names.machine;
}

std::string getOSVersion() {
    struct utsname names {};
    if (::uname(&names) != 0 || names.release[0] == '\0') {
        return velmodels::String::unknown;
    }
    return names.release;
}

}  // namespace vccore
