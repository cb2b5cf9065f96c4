/*
 * Removes the stored language code altogether, so no value stays under its key.
 */
#include "VeloraCloudCommon/CurrentLanguageCode.hpp"

#include "Foundation/UserDefaults.hpp"

namespace vccommon {

void resetCurrentLanguageCode() {
    foundation::UserDefaults::standard().removeObject(currentLanguageCodeKey);
}

}  // namespace vccommon
