#pragma once

#include "VelLocalStorageSDK/VelLocalStorage.hpp"

namespace vc {

// The process's encrypted stores of device and attribution records, one per
// kind of value, each opened once on first use with the configured key
// material and kept for the process. Opening throws VelLocalStorageError;
// the next call then tries again.
vellocalstorage::VelLocalStorage& attributionValueStorage();   // suite "AttributionValueCollection"
vellocalstorage::VelLocalStorage& installationValueStorage();  // suite "InstallationValueCollection"
vellocalstorage::VelLocalStorage& attributionIDStorage();      // suite "attributionID"

}  // namespace vc
