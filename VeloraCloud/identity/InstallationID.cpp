/*
 * Keeps one random UUID under a fixed key in a local store that is opened on first use and then
 * shared. Both getters fetch the store through a mutex-guarded holder and read the text, keeping a
 * failed read apart from an absent value. getInstallationID() goes on to write a new UUID when the
 * read worked but gave nothing usable; the debug getter stops there.
 */
#include "VeloraCloud/identity/InstallationID.hpp"

#include <memory>
#include <mutex>
#include <string>

#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vc {

namespace {

constexpr char kKey[] = "installationID";

struct StoreHolder {
    std::mutex mutex;
    std::shared_ptr<vellocalstorage::VelLocalStorage> store;
};

StoreHolder& holder() {
    // Never destroyed, so code that runs while statics are torn down can still use the holder.
    static StoreHolder& instance = *new StoreHolder();
    return instance;
}

// None when the store cannot be opened at all.
std::shared_ptr<vellocalstorage::VelLocalStorage> store() {
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    if (!h.store) {
        try {
            h.store = std::make_shared<vellocalstorage::VelLocalStorage>(
                vccore::Constants::velLocalStorageKey(), vccore::Constants::velLocalStorageIV(),
                vellocalstorage::VelLocalStorage::UserDefaultConfiguration{kKey},
                vellocalstorage::VelLocalStorage::KeychainConfiguration{});
        } catch (const std::exception&) {
            // The pointer stays empty after a failed open, so the next call tries again.
            return nullptr;
        }
    }
    return h.store;
}

// The read's outcome: failed (none), or the stored text (possibly none).
std::optional<std::optional<std::string>> readStoredText(vellocalstorage::VelLocalStorage& storage) {
    try {
        return storage.object<std::string>(kKey);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<foundation::UUID> InstallationID::getInstallationID() {
    auto storage = store();
    if (!storage) {
        return std::nullopt;
    }
    auto text = readStoredText(*storage);
    // Ends here on a failed read: going on would write a new identifier over one that may still be
    // stored.
    if (!text) {
        return std::nullopt;
    }
    if (*text) {
        // Text that does not parse falls through to the creation below, which replaces it under
        // the same key.
        if (auto existing = foundation::UUID::parse(**text)) {
            return existing;
        }
    }
    try {
        auto created = foundation::UUID::random();
        storage->set(created, kKey);
        return created;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<foundation::UUID> InstallationID::debug_getExistingInstallationID() {
    auto storage = store();
    if (!storage) {
        return std::nullopt;
    }
    auto text = readStoredText(*storage);
    if (!text || !*text) {
        return std::nullopt;
    }
    return foundation::UUID::parse(**text);
}

void InstallationID::resetStoreForTesting() {
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    h.store.reset();
}

}  // namespace vc
