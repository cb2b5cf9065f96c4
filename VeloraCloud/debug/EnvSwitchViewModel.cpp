/*
 * Turns a picked environment into a stored preference followed by a wipe. make() reads the manager
 * once and passes that single value to the constructor, where it seeds both the selection and the
 * value it is compared with. confirmSwitch() then drives the two callbacks in a fixed order, and a
 * throw from the first keeps the second from running. Callbacks the caller left empty were
 * replaced at construction, so confirmSwitch() calls them without checking.
 */
#include "VeloraCloud/debug/EnvSwitchViewModel.hpp"

#include <exception>
#include <utility>

#include "Runtime/Task.hpp"
#include "VelModels/Strings.hpp"
#include "VelModels/VelEnvironmentManager.hpp"
#include "VeloraCloud/debug/DebugFailureReport.hpp"
#include "VeloraCloud/debug/EnvironmentClearer.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/EnvSwitchViewModel";

std::vector<EnvSwitchViewModel::Environment> allEnvironments() {
    const auto cases = EnvSwitchViewModel::Environment::allCases();
    return {cases.begin(), cases.end()};
}

}  // namespace

std::shared_ptr<EnvSwitchViewModel> EnvSwitchViewModel::make() { return make(Actions{}); }

std::shared_ptr<EnvSwitchViewModel> EnvSwitchViewModel::make(Actions actions) {
    const Environment inForce = velmodels::VelEnvironmentManager::shared().targetEnvironment();
    return std::shared_ptr<EnvSwitchViewModel>(new EnvSwitchViewModel(std::move(actions), inForce));
}

// Both environment members start from inForce, so isConfirmDisabled() is true until the selection
// changes.
EnvSwitchViewModel::EnvSwitchViewModel(Actions actions, Environment inForce)
    : selectedEnvironment(*this, inForce),
      showingConfirmAlert(*this, false),
      environments(allEnvironments()),
      currentEnvironment(inForce),
      clearEnvironment(actions.clearEnvironment ? std::move(actions.clearEnvironment)
                                                : ClearEnvironment(defaultClearEnvironment)),
      saveUserPreference(actions.saveUserPreference ? std::move(actions.saveUserPreference)
                                                    : SaveUserPreference(defaultSaveUserPreference)) {}

std::string EnvSwitchViewModel::displayName(Environment environment) {
    std::string text(environment.name());
    bool wordStart = true;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII a to z is changed, so the bytes of a multi-byte UTF-8 character pass through
        // untouched.
        if (wordStart && byte >= 'a' && byte <= 'z') {
            c = static_cast<char>(byte - 'a' + 'A');
        }
        // Only a space starts a new word: "us east" becomes "Us East", but "us-east" becomes
        // "Us-east".
        wordStart = byte == ' ';
    }
    return text;
}

void EnvSwitchViewModel::confirmSwitch() {
    const Environment chosen = selectedEnvironment.get();
    try {
        saveUserPreference(chosen);
    } catch (...) {
        reportDebugFailure(kFileTag, "confirmSwitch()", "Failed to store the target environment",
                           velmodels::String::debugSaveTargetEnvironment, std::current_exception());
        return;
    }
    clearEnvironment();
}

void EnvSwitchViewModel::defaultClearEnvironment() {
    // The clearer is a temporary that ends with this task; its delayed work holds copies of the
    // steps.
    runtime::Task::detached([] { EnvironmentClearer().clear(); });
}

void EnvSwitchViewModel::defaultSaveUserPreference(Environment environment) {
    velmodels::VelEnvironmentManager::shared().setTargetEnvironment(environment);
}

}  // namespace vc
