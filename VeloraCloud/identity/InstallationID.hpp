#pragma once

#include <optional>

#include "Foundation/UUID.hpp"

namespace vc {

// One random identifier per installation, kept in the encrypted local store
// under "installationID".
class InstallationID {
public:
    // The stored identifier; when none is stored, or the stored text is not a
    // UUID, a new one is made and stored. None when the store cannot be read
    // (nothing is made then) or the new identifier cannot be written.
    static std::optional<foundation::UUID> getInstallationID();
    // The stored identifier, or none; never makes one.
    static std::optional<foundation::UUID> debug_getExistingInstallationID();

    // The store is opened once per process, under the file roots of that
    // moment; this forgets it so the next use opens it again.
    static void resetStoreForTesting();
};

}  // namespace vc
