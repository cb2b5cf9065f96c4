/*
 * Makes a uniquely named folder with mkdtemp, deletes it on destruction, and points the shared
 * FileManager at such a folder for a scope.
 */
#include "support/TempDir.hpp"

#include <stdexcept>
#include <unistd.h>

#include "Foundation/FileManager.hpp"

namespace vctest {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // remove_all reports failure here instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedFileRoots::ScopedFileRoots() : dir_("vc-roots") {
    foundation::FileManager::defaultManager().setBaseDirectory(dir_.path());
}

// The body runs before dir_ is destroyed, so the reset precedes the folder's removal.
ScopedFileRoots::~ScopedFileRoots() {
    foundation::FileManager::defaultManager().reset();
}

}  // namespace vctest
