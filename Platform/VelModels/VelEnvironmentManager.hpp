#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "VelModels/EnvSwitchEnvironment.hpp"

namespace velmodels {

// Keeps which backend environment the app targets, across launches. The
// choice lives in a small file; until one is stored the target is production.
class VelEnvironmentManager {
public:
    using StoreLocation = std::function<std::filesystem::path()>;

    // The process-wide manager; its file sits in the application-support root,
    // looked up at each use so a relocated root is honoured.
    static VelEnvironmentManager& shared();

    explicit VelEnvironmentManager(StoreLocation storeLocation);

    // The stored target, read from the file once; production when nothing (or
    // nothing readable) is stored.
    EnvSwitchEnvironment targetEnvironment();
    // Stores `environment` for the next launch (atomic replace of the file).
    // Throws foundation::NSError when the file cannot be written; the previous
    // choice then stays in force.
    void setTargetEnvironment(EnvSwitchEnvironment environment);

private:
    StoreLocation storeLocation_;
    std::mutex mutex_;
    std::optional<EnvSwitchEnvironment> cached_;
};

}  // namespace velmodels
