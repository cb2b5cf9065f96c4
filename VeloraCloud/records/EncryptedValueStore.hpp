#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"

namespace vc {

// Values of type T in an encrypted local store.
template <typename T>
class EncryptedValueStore final : public ValueStoring<T> {
public:
    // Reaches the store at each use, so a store that could not be opened
    // fails that one operation and is tried again by the next.
    using StorageAccess = std::function<vellocalstorage::VelLocalStorage&()>;

    explicit EncryptedValueStore(StorageAccess storage) : storage_(std::move(storage)) {}
    explicit EncryptedValueStore(std::shared_ptr<vellocalstorage::VelLocalStorage> storage)
        : storage_([storage = std::move(storage)]() -> vellocalstorage::VelLocalStorage& { return *storage; }) {}

    std::optional<T> object(const std::string& key) const override { return storage_().template object<T>(key); }
    void set(const T& value, const std::string& key) override { storage_().set(value, key); }
    void removeObject(const std::string& key) override { storage_().removeObject(key); }

private:
    StorageAccess storage_;
};

}  // namespace vc
