#pragma once

namespace vc {

// Whether the host should install the debug overlay. Nothing in the framework
// reads it: the host asks before calling addSessionDebugView.
struct VelDebugTools {
    VelDebugTools() = delete;

    static constexpr char isEnabledKey[] = "VelDebugTools.isEnabled";

    // The Boolean stored in the standard defaults under isEnabledKey, true
    // when none is; the setting VELORA_DEBUG_TOOLS_ENABLED ("debugToolsEnabled")
    // overrides both when it says yes or no.
    static bool isEnabled();
    static void setIsEnabled(bool enabled);
    static void show() {}
};

}  // namespace vc
