#pragma once

#include <exception>
#include <memory>
#include <string>

#include "Foundation/Error.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloudCoreAPI/PowerSyncSchemaDisconnecting.hpp"

namespace vc {

// The failure of a disconnect, carrying the error that caused it.
class PowerSyncSchemasDisconnectorError : public foundation::Error {
public:
    static PowerSyncSchemasDisconnectorError failedToDisconnect(std::exception_ptr error);

    const std::exception_ptr& error() const { return error_; }

    std::string description() const override;

    // Equal when the underlying errors, read as domain-and-code errors, have
    // the same domain and code; their messages are not compared.
    friend bool operator==(const PowerSyncSchemasDisconnectorError& a, const PowerSyncSchemasDisconnectorError& b);

private:
    explicit PowerSyncSchemasDisconnectorError(std::exception_ptr error) : error_(std::move(error)) {}

    std::exception_ptr error_;
};

// Disconnects the user database through whatever the `userDatabaseAccessing`
// slot holds at the time of the call.
class PowerSyncSchemaDisconnector final : public vccoreapi::PowerSyncSchemaDisconnecting {
public:
    // Throws PowerSyncSchemasDisconnectorError::failedToDisconnect carrying
    // the accessor's error when clearing fails.
    void disconnect(bool clearLocal) override;

private:
    velinjected::Injected<std::shared_ptr<UserDatabaseAccessing>> userDatabaseAccessing_{
        &InjectedValues::userDatabaseAccessing};
};

}  // namespace vc

namespace InjectedValues {

// Its default is one PowerSyncSchemaDisconnector, built on the slot's first use.
velinjected::Slot<std::shared_ptr<vccoreapi::PowerSyncSchemaDisconnecting>>& powerSyncSchemaDisconnecting();

}  // namespace InjectedValues
