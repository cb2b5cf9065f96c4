/*
 * Clears the user database through the injected accessor and turns any failure into one error
 * type. The cause is logged first and then carried inside the thrown error, so callers can catch a
 * single type and still reach the original. Comparing two such errors reduces each cause to a
 * domain and a code.
 */
#include "VeloraCloud/database/PowerSyncSchemaDisconnector.hpp"

#include <typeinfo>
#include <utility>

#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr const char* kClassPrefix = "PowerSyncSchemaDisconnector";
constexpr const char* kMethodName = "disconnect(clearLocal:)";

struct DomainAndCode {
    std::string domain;
    long code;
    bool operator==(const DomainAndCode&) const = default;
};

// A domain-and-code error keeps its own; any other error counts as the one
// code 1 of a domain named after its type, so two errors of one such type
// compare equal.
DomainAndCode domainAndCode(const std::exception_ptr& error) {
    // Rethrowing is how the type behind an exception_ptr is found, and it requires a non-null
    // pointer. The NSError handler must stay first, or the std::exception handler would take any
    // NSError that is also a std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const foundation::NSError& nsError) {
        return {nsError.domain(), nsError.code()};
    } catch (const std::exception& other) {
        // typeid gives the thrown object's own type: two std::runtime_error with different
        // messages compare equal, while a std::runtime_error and a std::logic_error differ.
        return {typeid(other).name(), 1};
    } catch (...) {
        // Nothing is known about such a value, so all of them compare equal to one another.
        return {"", 1};
    }
}

}  // namespace

PowerSyncSchemasDisconnectorError PowerSyncSchemasDisconnectorError::failedToDisconnect(std::exception_ptr error) {
    return PowerSyncSchemasDisconnectorError(std::move(error));
}

std::string PowerSyncSchemasDisconnectorError::description() const {
    return "failedToDisconnect(error: " + foundation::describe(error_) + ")";
}

bool operator==(const PowerSyncSchemasDisconnectorError& a, const PowerSyncSchemasDisconnectorError& b) {
    return domainAndCode(a.error_) == domainAndCode(b.error_);
}

void PowerSyncSchemaDisconnector::disconnect(bool clearLocal) {
    vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kMethodName, "0", vccommon::LogLevel::info());
    try {
        userDatabaseAccessing_.get()->clear(clearLocal);
    } catch (...) {
        // Captured once, so that the log text, the log level and the thrown error all refer to the
        // same failure.
        const std::exception_ptr error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kMethodName,
                                                "Failed to disconnect from PowerSync: error = " +
                                                    foundation::describe(error),
                                                vccommon::LogLevel::error(error));
        throw PowerSyncSchemasDisconnectorError::failedToDisconnect(error);
    }
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vccoreapi::PowerSyncSchemaDisconnecting>>& powerSyncSchemaDisconnecting() {
    // Never destroyed, so the reference handed out stays valid until the process ends.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccoreapi::PowerSyncSchemaDisconnecting>>(
        [] { return std::make_shared<vc::PowerSyncSchemaDisconnector>(); });
    return slot;
}

}  // namespace InjectedValues
