/*
 * Plays a fixed script of clicks and screenshots against the front end and collects the image
 * paths. Work on the front end is handed to onMain, while settle is called outside it, which
 * leaves the main thread free to run queued work during the wait. A label that is not found or an
 * image that is not written ends the walk with an exception.
 */
#include "DebugTour.hpp"

#include <stdexcept>

namespace debughost {

std::vector<std::filesystem::path> DebugTour::run(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window,
                                                  const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> written;
    const auto draw = [&] {
        settle();
        onMain([&] {
            for (int i = 0; i < 3; ++i) {
                frontEnd.renderFrame(window);
            }
        });
    };
    const auto step = [&](const std::string& what) {
        if (onStep) {
            onStep(what);
        }
    };
    const auto shot = [&](const std::string& name) {
        step("shot " + name);
        draw();
        const auto path = folder / (name + ".png");
        bool ok = false;
        onMain([&] { ok = frontEnd.writePNG(path.string()); });
        if (!ok) {
            throw std::runtime_error("could not write " + path.string());
        }
        written.push_back(path);
    };
    // A row's label may go on past the title (its place and time in the log).
    const auto click = [&](const std::string& label) {
        step("click " + label);
        draw();
        onMain([&] {
            // The exact label wins; otherwise a label that continues after a space is accepted, so
            // "Profile changed" also finds "Profile changed 10:42" but not "Profile changedX".
            const auto at = frontEnd.locate(label) ? frontEnd.locate(label) : frontEnd.locateStartingWith(label + " ");
            if (!at) {
                throw std::runtime_error("the screen shows no \"" + label + "\"");
            }
            frontEnd.click(window, *at);
        });
        draw();
    };

    // The order matters: a click looks up its label on the screen the previous steps left open.
    shot("01-host-window");
    click("view 0");
    shot("02-debug-menu");
    click("Environment");
    shot("03-environment-switch");
    click("Debug Menu");
    click("Debug Options");
    shot("04-debug-options");
    click("Power Sync Data");
    shot("05-database-browser");
    click("organization_user");
    shot("06-database-table");
    click("Back");
    click("Done");
    click("Widget Debug");
    shot("07-widget-debug-logs");
    click("Profile changed");
    shot("08-widget-log-diff");
    click("Back");
    click("Done");
    click("Debug Menu");
    click("Close");
    shot("09-menu-closed");
    return written;
}

}  // namespace debughost
