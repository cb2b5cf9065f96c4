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

// Whether the host's main view uses a tab bar; the debug menu toggles it.
inline std::atomic<bool> MAIN_VIEW_TAB_BAR_ENABLED{false};

}  // namespace velmodels::FeatureFlags
