#pragma once

#include <atomic>

// Switches that change what the cloud layer builds. Each is read when the
// thing it governs is built (for example the schema list), so a host sets them
// before setup; tests may flip them at any time from any thread.
namespace velmodels::FeatureFlags {

// Adds the project module schemas (ERP core, tools, education, translation,
// agent) to the synced database beside the user-core schema.
inline std::atomic<bool> REGISTER_PROJECT_MODULE_SCHEMAS_FOR_SYNC{false};

// Gives each record type that carries files one attachment table per file key.
inline std::atomic<bool> VEL_STORAGE_ENABLED{false};

// A switch kept in the app's standard user defaults rather than in memory, for
// choices that take effect at the next launch: what is stored now is what the
// next process reads. False until stored. Thread-safe.
class StoredFlag {
public:
    explicit constexpr StoredFlag(const char* key) : key_(key) {}

    const char* key() const { return key_; }
    bool load() const;
    // Written through to the suite's file (see UserDefaults).
    void store(bool value) const;

private:
    const char* key_;
};

// Whether the host's main view uses a tab bar. The host reads it when it
// builds its main view; the debug menu flips it for the next launch.
inline constexpr StoredFlag MAIN_VIEW_TAB_BAR_ENABLED{"FeatureFlags.MAIN_VIEW_TAB_BAR_ENABLED"};

}  // namespace velmodels::FeatureFlags
