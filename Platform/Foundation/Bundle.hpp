#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace foundation {

// What the host app says about itself: its identifier, versions and the folder
// it runs from. Defaults come from the environment (VELORA_BUNDLE_ID,
// VELORA_APP_VERSION, VELORA_BUILD_NUMBER; the path is the folder of the
// running executable); a host or test may set each one. Thread-safe.
class Bundle {
public:
    static Bundle& main();

    std::optional<std::string> identifier() const;
    // The marketing version, such as "2.4.1".
    std::optional<std::string> shortVersion() const;
    // The build number.
    std::optional<std::string> buildVersion() const;
    std::filesystem::path bundlePath() const;
    // App extensions run from a bundle folder whose name ends with ".appex".
    bool isAppExtension() const;

    void setIdentifier(std::optional<std::string> identifier);
    void setShortVersion(std::optional<std::string> version);
    void setBuildVersion(std::optional<std::string> version);
    void setBundlePath(std::filesystem::path path);
    // Back to the environment's values.
    void reset();

private:
    Bundle();

    mutable std::mutex mutex_;
    std::optional<std::string> identifier_;
    std::optional<std::string> shortVersion_;
    std::optional<std::string> buildVersion_;
    std::filesystem::path bundlePath_;
};

}  // namespace foundation
