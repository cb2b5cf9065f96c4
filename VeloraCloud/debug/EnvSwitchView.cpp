/*
 * Lets the user pick an environment and confirm the switch in two steps. The picker writes the
 * selection straight into the view model; the Confirm button merely raises the alert, and the
 * alert's destructive button is what calls confirmSwitch(). Cancel does nothing of its own.
 */
#include "VeloraCloud/debug/EnvSwitchView.hpp"

#include <utility>
#include <vector>

namespace vc {

swiftui::View EnvSwitchView::body() const {
    using namespace swiftui;
    using Environment = EnvSwitchViewModel::Environment;
    // The button actions capture this copy rather than the view, so they do not depend on the view
    // value still existing when tapped.
    const auto model = viewModel;

    std::vector<std::pair<Environment, View>> rows;
    // Rows keep the model's order, and each is paired with the value its choice stores in
    // selectedEnvironment.
    for (Environment environment : model->environments) {
        rows.emplace_back(environment, Text(EnvSwitchViewModel::displayName(environment)));
    }
    const View picker = Picker<Environment>("", model->selectedEnvironment.binding(), std::move(rows))
                            .labelsHidden()
                            .pickerStyle(PickerStyle::inlineStyle);
    const View confirm =
        Button(Text("Confirm").frame(modifier::Frame{.maxWidth = infinity, .alignment = Alignment::center()}),
               [model] { model->showingConfirmAlert.set(true); })
            .disabled(model->isConfirmDisabled());

    return Form({Section({picker}), Section({confirm})})
        .navigationTitle("Switch Environment")
        .alert("Are you sure?", model->showingConfirmAlert.binding(),
               {
                   Button("Cancel", [] {}, ButtonRole::cancel),
                   Button("Confirm", [model] { model->confirmSwitch(); }, ButtonRole::destructive),
               },
               "Device data will be cleared and the app will be force closed.");
}

}  // namespace vc
