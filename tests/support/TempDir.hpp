#pragma once

#include <filesystem>
#include <string>

namespace vctest {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Names are unique across the parallel test processes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vc-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points every FileManager root (application support, documents, caches,
// temp, app-group containers) into a TempDir for the object's lifetime.
class ScopedFileRoots {
public:
    ScopedFileRoots();
    ~ScopedFileRoots();
    ScopedFileRoots(const ScopedFileRoots&) = delete;
    ScopedFileRoots& operator=(const ScopedFileRoots&) = delete;

    const std::filesystem::path& base() const { return dir_.path(); }

private:
    TempDir dir_;
};

}  // namespace vctest
