#pragma once

namespace vccoreapi {

// Disconnects the local user database from the sync service.
class PowerSyncSchemaDisconnecting {
public:
    virtual ~PowerSyncSchemaDisconnecting() = default;

    // Disconnects and, with `clearLocal`, also clears the local data. Throws
    // when the disconnect fails.
    virtual void disconnect(bool clearLocal) = 0;
};

}  // namespace vccoreapi
