/*
 * Keeps the chosen backend environment as one line of text in a file, with a copy in memory. The
 * first read fills the copy from the file, or with production when no known identifier is found,
 * and later reads don't touch the file. A write replaces the file first and the copy last. One
 * mutex covers both paths.
 */
#include "VelModels/VelEnvironmentManager.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"

namespace velmodels {

// The match is exact, so "Production" or an identifier with a trailing space gives none.
std::optional<EnvSwitchEnvironment> EnvSwitchEnvironment::fromId(std::string_view id) {
    for (EnvSwitchEnvironment environment : allCases()) {
        if (environment.id() == id) {
            return environment;
        }
    }
    return std::nullopt;
}

namespace {
constexpr EnvSwitchEnvironment defaultEnvironment = EnvSwitchEnvironment::production;
constexpr const char* errorDomain = "VelEnvironmentManager";

std::optional<EnvSwitchEnvironment> readStored(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::string id;
    // Drops the newline the writer adds; an empty file leaves an empty id, which matches no
    // environment.
    std::getline(in, id);
    return EnvSwitchEnvironment::fromId(id);
}
}  // namespace

VelEnvironmentManager& VelEnvironmentManager::shared() {
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it.
    static VelEnvironmentManager& manager = *new VelEnvironmentManager([] {
        return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
               "VelEnvironmentManager" / "targetEnvironment";
    });
    return manager;
}

VelEnvironmentManager::VelEnvironmentManager(StoreLocation storeLocation) : storeLocation_(std::move(storeLocation)) {}

EnvSwitchEnvironment VelEnvironmentManager::targetEnvironment() {
    std::lock_guard lock(mutex_);
    if (!cached_) {
        cached_ = readStored(storeLocation_()).value_or(defaultEnvironment);
    }
    return *cached_;
}

void VelEnvironmentManager::setTargetEnvironment(EnvSwitchEnvironment environment) {
    std::lock_guard lock(mutex_);
    const std::filesystem::path file = storeLocation_();
    std::error_code ec;
    // The result is not checked here: without the directory, opening the staging file fails and
    // the check below throws.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Staging beside the target keeps the rename within one directory.
    const std::filesystem::path staging = file.string() + ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(staging, std::ios::trunc);
        out << environment.id() << '\n';
        out.flush();
        if (!out) {
            throw foundation::NSError(errorDomain, 1, "Could not write the target environment");
        }
    }
    std::filesystem::rename(staging, file, ec);
    if (ec) {
        std::filesystem::remove(staging, ec);
        throw foundation::NSError(errorDomain, 2, "Could not store the target environment");
    }
    // Set only after the rename succeeded, so a throw above leaves the earlier copy in force.
    cached_ = environment;
}

}  // namespace velmodels
