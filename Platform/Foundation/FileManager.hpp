#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace foundation {

enum class SearchPathDirectory { applicationSupport, documents, caches, temporary };

// The well-known folders of the process. By default they live under one base
// folder: $VELORA_DATA_DIR, else $XDG_DATA_HOME/VeloraCloud, else
// ~/.local/share/VeloraCloud (temporary: the system temp folder). An app
// group's container is the folder named after the group in $VELORA_DATA_DIR,
// else in $XDG_DATA_HOME, else in ~/.local/share. Both are made absolute
// against the working directory when read (at first use and at reset()).
// Every root is settable so tests and hosts can point them anywhere.
// Thread-safe.
class FileManager {
public:
    static FileManager& defaultManager();

    // The folder for `directory`, created when missing.
    std::filesystem::path url(SearchPathDirectory directory);

    // The shared container of an app group, created when missing; none when
    // the group has been marked unavailable.
    std::optional<std::filesystem::path> containerURL(const std::string& appGroupIdentifier);

    void setRoot(SearchPathDirectory directory, std::filesystem::path path);
    // Points every root, and every app-group container, below `base`.
    void setBaseDirectory(std::filesystem::path base);
    // A container of its own for `appGroupIdentifier`, or none to mark the group unavailable.
    void setAppGroupContainer(const std::string& appGroupIdentifier, std::optional<std::filesystem::path> path);
    // Back to the environment's defaults.
    void reset();

private:
    FileManager();

    std::filesystem::path rootLocked(SearchPathDirectory directory) const;

    mutable std::mutex mutex_;
    std::filesystem::path base_;
    std::filesystem::path containersBase_;
    std::unordered_map<int, std::filesystem::path> roots_;
    std::unordered_map<std::string, std::optional<std::filesystem::path>> containers_;
};

}  // namespace foundation
