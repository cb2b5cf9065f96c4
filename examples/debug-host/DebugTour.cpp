#include "DebugTour.hpp"

#include <optional>
#include <stdexcept>
#include <thread>

#include "UIKit/UIViewController.hpp"

namespace debughost {

namespace {

// The dot as a person sees it: a ring of clearly green pixels. Its middle is
// left out, since it shows whether the user is anonymous.
bool looksGreen(const imguifrontend::FrontEnd& frontEnd, uikit::CGPoint dotCentre) {
    for (const double dx : {-18.0, 18.0}) {
        const auto color = frontEnd.colorAt({dotCentre.x + dx, dotCentre.y});
        if (!color || (*color)[1] < 160 || (*color)[0] > 90 || (*color)[2] > 90) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::filesystem::path> DebugTour::run(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window,
                                                  const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> written;
    int number = 0;
    std::string current;
    const auto step = [&](const std::string& what) {
        ++number;
        current = what;
        if (onStep) {
            onStep(what);
        }
    };
    // Draws until `seen` (run on the main thread, after the frames) finds
    // what the step needs; the deadline alone decides that it never came.
    const auto waitFor = [&](const std::string& what, const std::function<bool()>& seen) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (true) {
            settle();
            bool found = false;
            onMain([&] {
                for (int i = 0; i < 3; ++i) {
                    frontEnd.renderFrame(window);
                }
                found = seen();
            });
            if (found) {
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error("step " + std::to_string(number) + " (" + current + "): " + what +
                                         " within " + std::to_string(patience.count()) + " ms");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // A row's label may go on past the title (its place and time in the log).
    const auto locate = [&](const std::string& label) {
        if (label.empty()) {
            return frontEnd.locate(label);
        }
        return frontEnd.locate(label) ? frontEnd.locate(label) : frontEnd.locateStartingWith(label + " ");
    };
    const auto shows = [&](const std::string& label) {
        return label.empty() ? std::string("the screen shows no button without text")
                             : "the screen shows no \"" + label + "\"";
    };
    const auto takePNG = [&](const std::string& name) {
        const auto path = folder / (name + ".png");
        bool ok = false;
        onMain([&] { ok = frontEnd.writePNG(path.string()); });
        if (!ok) {
            throw std::runtime_error("step " + std::to_string(number) + " (" + current + "): could not write " +
                                     path.string());
        }
        written.push_back(path);
    };
    // The PNG is taken once the screen shows `label`, so it is of the screen
    // loaded, not of its first frame.
    const auto shot = [&](const std::string& name, const std::string& label) {
        step("shot " + name);
        waitFor(shows(label), [&] { return locate(label).has_value(); });
        takePNG(name);
    };
    const auto click = [&](const std::string& label) {
        step("click " + label);
        waitFor(shows(label), [&] {
            const auto at = locate(label);
            if (at) {
                frontEnd.click(window, *at);
            }
            return at.has_value();
        });
    };
    // The monitor polls the session a few times a second, so the colour
    // follows the sign-in after a while.
    const auto dotIsGreen = [&] {
        step("check the dot is green");
        waitFor("the dot is not green (a session)", [&] {
            const auto dot = frontEnd.locate("view 0");
            return dot && looksGreen(frontEnd, *dot);
        });
    };

    dotIsGreen();
    shot("01-host-window", "view 0");
    click("view 0");
    shot("02-debug-menu", "Environment");
    click("Environment");
    shot("03-environment-switch", "Debug Menu");
    click("Debug Menu");
    click("Debug Options");
    shot("04-debug-options", "Power Sync Data");
    click("Power Sync Data");
    shot("05-database-browser", "organization_user");
    click("organization_user");
    // Once loaded, each row starts with a copy button: an image, so the
    // only thing on the screen drawn with no text.
    shot("06-database-table", "");
    click("Back");
    click("Done");
    click("Widget Debug");
    shot("07-widget-debug-logs", "Profile changed");
    click("Profile changed");
    shot("08-widget-log-diff", "Back");
    click("Back");
    click("Done");
    click("Debug Menu");
    click("Close");
    step("shot 09-menu-closed");
    waitFor("the menu is still open", [&] {
        return !window.rootViewController()->presentedViewController() && locate("view 0").has_value();
    });
    takePNG("09-menu-closed");
    dotIsGreen();
    return written;
}

}  // namespace debughost
