/*
 * Ends the process without cleanup, behind a replaceable slot.
 */
#include "VeloraCloud/debug/ProcessControl.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vc {

void SystemProcessControl::exit(int status) {
    // _Exit does not flush stdio, so buffered output would be lost without this call.
    std::fflush(nullptr);
    std::_Exit(status);
}

void SystemProcessControl::crash(std::string_view message) {
    const std::string line = "Fatal error: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(nullptr);
    std::abort();
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::ProcessControlling>>& processControl() {
    // Allocated and deliberately not freed, so that the slot stays usable while static objects are
    // being destroyed.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::ProcessControlling>>(
        [] { return std::make_shared<vc::SystemProcessControl>(); });
    return slot;
}

}  // namespace InjectedValues
