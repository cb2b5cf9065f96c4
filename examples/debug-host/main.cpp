// The desktop debug host: sets VeloraCloud up against a backend as the demo
// does, seeds a few local rows and data-source log entries, and shows a window
// with the debug dot, which opens the debug menu and every debug screen.
//   velora-debug-host BACKEND_URL                  a desktop window, until closed
//   velora-debug-host BACKEND_URL --screenshots DIR walks through every screen
//                                                   off-screen, a PNG of each
// Run it through scripts/debug-host.sh, which starts the bundled local backend.
#include <chrono>
#include <exception>
#include <future>
#include <iostream>
#include <stop_token>
#include <string>
#include <thread>

#include "DebugHostScene.hpp"
#include "DebugTour.hpp"
#include "Foundation/Error.hpp"
#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"

namespace {

void onMain(const std::function<void()>& work) {
    std::promise<void> done;
    runtime::MainQueue::shared().async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

std::string describe(const std::exception& error) {
    if (const auto* framework = dynamic_cast<const foundation::Error*>(&error)) {
        return framework->description();
    }
    return error.what();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--screenshots")) {
        std::cerr << "usage: velora-debug-host BACKEND_URL [--screenshots DIR]\n";
        return 2;
    }
    try {
        debughost::DebugHostScene scene;
        scene.setUp(argv[1]);
        std::shared_ptr<uikit::UIWindow> window;
        onMain([&] { window = scene.makeWindow(); });

        if (argc == 4) {
            std::unique_ptr<imguifrontend::FrontEnd> frontEnd;
            onMain([&] { frontEnd = std::make_unique<imguifrontend::FrontEnd>(imguifrontend::FrontEndOptions{
                             .title = "VeloraCloud debug host", .offscreen = true}); });
            debughost::DebugTour tour{onMain, // onMain runs only after what was queued before it.
                                      [] {},
                                      [](const std::string& step) { std::cout << "debug-host: " << step << "\n"; }};
            for (const auto& png : tour.run(*frontEnd, *window, argv[3])) {
                std::cout << "debug-host: " << png.string() << "\n";
            }
            onMain([&] {
                frontEnd.reset();
                window.reset();
            });
            return 0;
        }

        // A data-source log entry now and then, so the dot's badges fly.
        std::jthread logging([&scene](std::stop_token stop) {
            while (!stop.stop_requested()) {
                for (int i = 0; i < 40 && !stop.stop_requested(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (!stop.stop_requested()) {
                    scene.logSomething();
                }
            }
        });
        imguifrontend::runWindowLoop(window, {.title = "VeloraCloud debug host"});
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "debug-host: " << describe(error) << "\n";
        return 1;
    }
}
