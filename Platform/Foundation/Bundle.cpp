/*
 * Keeps the host app's identity in four fields guarded by one mutex. The constructor fills them
 * through reset(), setters override them one at a time, and getters return copies, so no caller
 * holds a reference into guarded state.
 */
#include "Foundation/Bundle.hpp"

#include "Foundation/ProcessInfo.hpp"

namespace foundation {

namespace {

std::optional<std::string> nonEmptyEnvironment(const char* name) {
    auto value = ProcessInfo::environment(name);
    // A variable set to nothing counts as unset, so callers see none rather than an empty string.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::filesystem::path executableFolder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Falls back to the working directory when the link cannot be read; if that fails too, the
        // path is empty, since the error_code overload does not throw.
        return std::filesystem::current_path(error);
    }
    return executable.parent_path();
}

}  // namespace

Bundle& Bundle::main() {
    // Allocated and never deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static Bundle& bundle = *new Bundle();
    return bundle;
}

Bundle::Bundle() { reset(); }

std::optional<std::string> Bundle::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}

std::optional<std::string> Bundle::shortVersion() const {
    std::lock_guard lock(mutex_);
    return shortVersion_;
}

std::optional<std::string> Bundle::buildVersion() const {
    std::lock_guard lock(mutex_);
    return buildVersion_;
}

std::filesystem::path Bundle::bundlePath() const {
    std::lock_guard lock(mutex_);
    return bundlePath_;
}

bool Bundle::isAppExtension() const {
    // Takes the path through the locking getter, so this must not run with mutex_ held: the mutex
    // is not recursive.
    const std::string path = bundlePath().string();
    const std::string suffix = ".appex";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Bundle::setIdentifier(std::optional<std::string> identifier) {
    std::lock_guard lock(mutex_);
    identifier_ = std::move(identifier);
}

void Bundle::setShortVersion(std::optional<std::string> version) {
    std::lock_guard lock(mutex_);
    shortVersion_ = std::move(version);
}

void Bundle::setBuildVersion(std::optional<std::string> version) {
    std::lock_guard lock(mutex_);
    buildVersion_ = std::move(version);
}

void Bundle::setBundlePath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    bundlePath_ = std::move(path);
}

void Bundle::reset() {
    // All four values are gathered before locking, then stored under one lock, so readers never
    // wait on the file system and no setter's write lands between the assignments.
    auto identifier = nonEmptyEnvironment("VELORA_BUNDLE_ID");
    auto shortVersion = nonEmptyEnvironment("VELORA_APP_VERSION");
    auto buildVersion = nonEmptyEnvironment("VELORA_BUILD_NUMBER");
    auto path = executableFolder();
    std::lock_guard lock(mutex_);
    identifier_ = std::move(identifier);
    shortVersion_ = std::move(shortVersion);
    buildVersion_ = std::move(buildVersion);
    bundlePath_ = std::move(path);
}

}  // namespace foundation
