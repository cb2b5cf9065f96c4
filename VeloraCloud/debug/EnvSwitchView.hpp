#pragma once

#include <memory>

#include "SwiftUI/View.hpp"
#include "VeloraCloud/debug/EnvSwitchViewModel.hpp"

namespace vc {

// The environment-switch screen: a picker of the environments and a
// "Confirm" button, enabled once another environment is chosen, that asks
// "Are you sure?" before the model stores the choice and wipes the device.
// It is handed its model and reads it afresh at every body().
struct EnvSwitchView {
    std::shared_ptr<EnvSwitchViewModel> viewModel;

    swiftui::View body() const;
};

}  // namespace vc
