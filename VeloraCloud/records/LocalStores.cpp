#include "VeloraCloud/records/LocalStores.hpp"

#include "VeloraCloudCore/Constants.hpp"

namespace vc {

namespace {

vellocalstorage::VelLocalStorage* open(const char* suiteName) {
    return new vellocalstorage::VelLocalStorage(vccore::Constants::velLocalStorageKey(),
                                                vccore::Constants::velLocalStorageIV(),
                                                vellocalstorage::VelLocalStorage::UserDefaultConfiguration{suiteName},
                                                vellocalstorage::VelLocalStorage::KeychainConfiguration{});
}

}  // namespace

// Never destroyed: the shared collections and the recorder that use them live
// for the process, and tasks may still reach them while it exits.
vellocalstorage::VelLocalStorage& attributionValueStorage() {
    static vellocalstorage::VelLocalStorage* storage = open("AttributionValueCollection");
    return *storage;
}

vellocalstorage::VelLocalStorage& installationValueStorage() {
    static vellocalstorage::VelLocalStorage* storage = open("InstallationValueCollection");
    return *storage;
}

vellocalstorage::VelLocalStorage& attributionIDStorage() {
    static vellocalstorage::VelLocalStorage* storage = open("attributionID");
    return *storage;
}

}  // namespace vc
