#pragma once

#include <functional>
#include <memory>

#include "UIKit/UIViewController.hpp"
#include "VelInjected/Slot.hpp"

namespace vc {

// Builds the host's database-operations screen; called on the main thread.
using DatabaseOperationsViewControllerFactory = std::function<std::shared_ptr<uikit::UIViewController>()>;

}  // namespace vc

namespace InjectedValues {

// The host's screen for the debug menu's "DB Operations" row. Empty when the
// process starts and until the host stores a factory (an empty function
// removes it again); the framework never writes it.
velinjected::Slot<vc::DatabaseOperationsViewControllerFactory>& databaseOperationsViewController();

}  // namespace InjectedValues
