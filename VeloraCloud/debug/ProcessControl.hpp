#pragma once

#include <memory>
#include <string_view>

#include "VelInjected/Slot.hpp"

namespace vc {

// How the debug tools end the process: after an environment switch, and on
// request from the debug menu. Behind a slot so a test can watch the process
// being ended without its own process ending; an implementation that returns
// (as a test's does) leaves the caller to carry on as if nothing happened.
class ProcessControlling {
public:
    virtual ~ProcessControlling() = default;

    // Ends the process at once with `status`, as closing the app does.
    virtual void exit(int status) = 0;
    // Ends the process at once as a crash, with `message` as its last words.
    virtual void crash(std::string_view message) = 0;
};

// The real thing. Neither operation runs exit handlers or static destructors:
// the framework's tasks may still be running and must not meet torn-down
// objects. Stores write through on each change, so nothing stored is lost.
class SystemProcessControl final : public ProcessControlling {
public:
    void exit(int status) override;
    void crash(std::string_view message) override;
};

}  // namespace vc

namespace InjectedValues {

// Its default is one SystemProcessControl.
velinjected::Slot<std::shared_ptr<vc::ProcessControlling>>& processControl();

}  // namespace InjectedValues
