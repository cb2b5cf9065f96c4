#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SwiftUI/ObservableObject.hpp"
#include "VelModels/EnvSwitchEnvironment.hpp"

namespace vc {

// The state of the environment-switch screen: which backend environment the
// picker shows chosen, and whether the confirmation alert is up. Confirming
// stores the chosen environment for the next launch, then wipes the device's
// local data and closes the app. Build it with make(); main thread only.
class EnvSwitchViewModel : public swiftui::ObservableObject {
public:
    using Environment = velmodels::EnvSwitchEnvironment;
    // Returns once the choice is stored; throws when it cannot be stored.
    using SaveUserPreference = std::function<void(Environment)>;
    using ClearEnvironment = std::function<void()>;

    // What a caller may replace; an empty callback takes its default.
    struct Actions {
        // Default: starts an EnvironmentClearer with its default steps in a
        // background task and returns at once.
        ClearEnvironment clearEnvironment = {};
        // Default: VelEnvironmentManager::shared().setTargetEnvironment.
        SaveUserPreference saveUserPreference = {};
    };

    // Reads the environment in force once, from VelEnvironmentManager::shared().
    static std::shared_ptr<EnvSwitchViewModel> make();
    static std::shared_ptr<EnvSwitchViewModel> make(Actions actions);

    // The picker's selection; starts at the environment in force.
    swiftui::Published<Environment> selectedEnvironment;
    swiftui::Published<bool> showingConfirmAlert;
    // The picker's rows, in order.
    const std::vector<Environment> environments;
    // The environment in force when the model was built.
    const Environment currentEnvironment;
    const ClearEnvironment clearEnvironment;
    const SaveUserPreference saveUserPreference;

    // The picker's text of an environment: its name with each word's first
    // letter in upper case ("Sandbox", "Production").
    static std::string displayName(Environment environment);

    // "Confirm" is disabled while the environment in force is selected.
    bool isConfirmDisabled() const { return selectedEnvironment.get() == currentEnvironment; }

    // The alert's "Confirm": stores the selection, then clears. When the
    // selection cannot be stored nothing is cleared (the app would otherwise
    // lose its data and come back on the old environment); the failure is
    // logged and reported ("debug_save_target_environment").
    void confirmSwitch();

    static void defaultClearEnvironment();
    static void defaultSaveUserPreference(Environment environment);

private:
    EnvSwitchViewModel(Actions actions, Environment inForce);
};

}  // namespace vc
