/*
 * Prepares the state that the debug screens display, then builds the window that leads to them.
 * setUp installs one logger both as the injected data-source logger and as the scene's own member,
 * opens the app to obtain a user, and fills the local database and the log under that user.
 * makeWindow and logSomething work from what setUp left behind, so setUp has to come first.
 */
#include "DebugHostScene.hpp"

#include <memory>
#include <optional>
#include <stdexcept>

#include "SwiftUI/UIHostingController.hpp"
#include "SwiftUI/View.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/debug/CircleView.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCore/ProactiveSessionObserver.hpp"

namespace debughost {

void DebugHostScene::setUp(const std::string& backendURL) {
    logger = std::make_shared<vccommon::InMemoryDTODataSourceLogger>();
    InjectedValues::dtoDataSourceLogger().set(logger);

    auto& cloud = vc::VeloraCloud::shared();
    cloud.setup(
        backendURL, std::nullopt, std::nullopt, [](const std::string&, const vccommon::EventParameters&) {},
        [](const std::exception_ptr&) {}, false, [] { return std::optional<std::string>(); }, false,
        std::make_shared<vccore::ProactiveSessionObserver>());
    cloud.didOpenApp();
    const auto userId = cloud.getUserId();
    // The rows below carry this id, so without a user there is nothing to attach them to and the
    // setup stops here.
    if (!userId) {
        throw std::runtime_error("no user after opening the app");
    }

    // Rows for the database browser.
    std::vector<VelUserCore::OrganizationUser> members;
    const char* roles[] = {"owner", "editor", "viewer"};
    for (int i = 0; i < 3; ++i) {
        // The suffix i + 1 gives ids ending in 1, 2 and 3, so the rows stay distinct. The flag i
        // != 2 is true for owner and editor and false for viewer.
        members.emplace_back("0rg0use0-0000-4000-8000-00000000000" + std::to_string(i + 1), *userId, roles[i],
                             i != 2, foundation::Date::now());
    }
    vc::VelDatabase::shared().localUpsert(members);

    // Entries for the widget debug logs: one of each kind.
    logger->logWarning("Cached profile is older than a day", "last refresh 26 h ago");
    // The two texts differ in name, plan and seats (1 against 5), which gives the diff screen
    // something to show. DebugTour finds this entry by its title, so a new title has to be changed
    // there too.
    logger->logInfo("Profile changed", vccommon::DTODataSourceLogChange{
                                           R"({"name":"Ada","plan":"free","seats":1})",
                                           R"({"name":"Ada Lovelace","plan":"team","seats":5})"});
    logger->logAPIResponse("7f3c2a9e-5b1d-4c8e-9a6f-2d4b8e1c0f3a", "GET profile",
                           R"({"id":"7f3c2a9e","name":"Ada Lovelace","plan":"team"})", "ProfileDTO",
                           "/rest/v1/profile", {{"select", "*"}});
    logger->logError(std::make_exception_ptr(std::runtime_error("The network connection was lost.")));
}

std::shared_ptr<uikit::UIWindow> DebugHostScene::makeWindow() const {
    using namespace swiftui;
    auto window = std::make_shared<uikit::UIWindow>();
    auto home = std::make_shared<UIHostingController>(
        VStack({Text("VeloraCloud debug host").font(Font::title()),
                Text("Tap the dot to open the debug menu; drag it anywhere.").foregroundColor(Color::secondary()),
                Spacer()}));
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    vc::addSessionDebugView(
        window,
        [] {
            auto demo = std::make_shared<UIHostingController>(VStack({Text("The host's demo area"), Spacer()}));
            // The cast makes the lambda return a pointer to the base controller type instead of
            // UIHostingController.
            return std::static_pointer_cast<uikit::UIViewController>(demo);
        },
        {}, {}, {}, {}, {});
    return window;
}

// The logger is null until setUp has run, so this must not be called earlier.
void DebugHostScene::logSomething() const { logger->logWarning("Widget timeline reloaded", "by the host"); }

}  // namespace debughost
