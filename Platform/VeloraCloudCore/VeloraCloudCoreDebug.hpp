#pragma once

namespace vccore {

// Debug clears of this library's own state.
class VeloraCloudCoreDebug {
public:
    // Forgets the stored session and the device identifier.
    static void clearCloudData();
    // The backend client here keeps its session in memory only, so there is no
    // stored copy of it to wipe; kept so debug tools call one clear for it.
    static void clearSupabaseKeychain();
};

}  // namespace vccore
