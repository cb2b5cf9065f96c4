/*
 * Keeps the process's folder paths behind one mutex and hands them out with the folder already
 * made on disk. The two base folders are worked out from the environment when the manager is built
 * and again at reset; overrides held in two maps win over them. A lookup takes the lock just to
 * settle the path, then creates the folder after releasing it. Setters change later answers and
 * neither move nor delete what is on disk.
 */
#include "Foundation/FileManager.hpp"

#include <cstdlib>

namespace foundation {

namespace {

std::filesystem::path environmentBase() {
    // A variable that is set but empty counts as unset here and falls through to the next choice.
    if (const char* dir = std::getenv("VELORA_DATA_DIR"); dir && *dir) {
        return dir;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "VeloraCloud";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "VeloraCloud";
    }
    return std::filesystem::temp_directory_path() / "VeloraCloud";
}

// Made absolute when read: a relative folder would otherwise be resolved by
// each user on its own terms (against the working directory of the moment, or
// below another root), and the files would scatter.
std::filesystem::path absoluteAsWritten(const std::filesystem::path& path) {
    // The error_code overload reports failure instead of throwing; the path is then used as it was
    // given.
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

std::filesystem::path defaultBase() { return absoluteAsWritten(environmentBase()); }

// App groups share one folder per group name beside the apps' own data
// folders, the way Linux programs share data under the XDG data home.
std::filesystem::path defaultContainersBase() {
    if (const char* dir = std::getenv("VELORA_DATA_DIR"); dir && *dir) {
        return absoluteAsWritten(dir);
    }
    // No "VeloraCloud" level here: with XDG_DATA_HOME=/x, group "g" gets /x/g while the documents
    // folder is /x/VeloraCloud/Documents.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return absoluteAsWritten(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::filesystem::temp_directory_path();
}

// An existing folder is no error. A failed creation is ignored, so the path comes back even when
// no folder stands there and the caller meets the failure on first use.
std::filesystem::path ensureFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

}  // namespace

// Allocated and never deleted, so the manager stays usable by code that runs during static
// destruction.
FileManager& FileManager::defaultManager() {
    static FileManager& manager = *new FileManager();
    return manager;
}

FileManager::FileManager() : base_(defaultBase()), containersBase_(defaultContainersBase()) {}

// The caller must hold mutex_, as both roots_ and base_ are read here.
std::filesystem::path FileManager::rootLocked(SearchPathDirectory directory) const {
    if (auto it = roots_.find(static_cast<int>(directory)); it != roots_.end()) {
        return it->second;
    }
    switch (directory) {
        case SearchPathDirectory::applicationSupport:
            return base_ / "Application Support";
        case SearchPathDirectory::documents:
            return base_ / "Documents";
        case SearchPathDirectory::caches:
            return base_ / "Caches";
        case SearchPathDirectory::temporary:
            return std::filesystem::temp_directory_path() / "VeloraCloud";
    }
    return base_;
}

std::filesystem::path FileManager::url(SearchPathDirectory directory) {
    std::filesystem::path path;
    {
        std::lock_guard lock(mutex_);
        path = rootLocked(directory);
    }
    return ensureFolder(path);
}

std::optional<std::filesystem::path> FileManager::containerURL(const std::string& appGroupIdentifier) {
    std::filesystem::path path;
    {
        std::lock_guard lock(mutex_);
        // Three cases: no entry means the default location, an entry with a path replaces it, and
        // an entry without one marks the group unavailable.
        if (auto it = containers_.find(appGroupIdentifier); it != containers_.end()) {
            if (!it->second) {
                return std::nullopt;
            }
            path = *it->second;
        } else {
            path = containersBase_ / appGroupIdentifier;
        }
    }
    return ensureFolder(path);
}

void FileManager::setRoot(SearchPathDirectory directory, std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    roots_[static_cast<int>(directory)] = std::move(path);
}

void FileManager::setBaseDirectory(std::filesystem::path base) {
    std::lock_guard lock(mutex_);
    base_ = std::move(base);
    containersBase_ = base_;
    roots_.clear();
    // Needed because the temporary folder does not derive from base_; without this override it
    // would stay in the system temp folder.
    roots_[static_cast<int>(SearchPathDirectory::temporary)] = base_ / "tmp";
    containers_.clear();
}

void FileManager::setAppGroupContainer(const std::string& appGroupIdentifier,
                                       std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex_);
    containers_[appGroupIdentifier] = std::move(path);
}

// Also drops the overrides and the unavailable marks, and reads the environment afresh.
void FileManager::reset() {
    std::lock_guard lock(mutex_);
    base_ = defaultBase();
    containersBase_ = defaultContainersBase();
    roots_.clear();
    containers_.clear();
}

}  // namespace foundation
