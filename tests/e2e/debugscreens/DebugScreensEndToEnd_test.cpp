// The debug tools as a person meets them, against the local backend: the dot
// on a real window, drawn by the ImGui front end under a virtual display, is
// clicked open, and every screen the menu leads to is opened, drawn to a PNG
// in the build tree, and closed again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include "DebugHostScene.hpp"
#include "DebugTour.hpp"
#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIWindow.hpp"
#include "support/DevBackend.hpp"
#include "support/TempDir.hpp"

namespace {

TEST(DebugScreensEndToEndTest, TheDotLeadsToEveryDebugScreenAndBack) {
    // A fresh data folder, as on a first launch: the dot's green at the start
    // is the session this launch signed in, not one left by an earlier run.
    vctest::ScopedFileRoots roots;
    vctest::DevBackend backend;
    ::setenv("VELORA_SUPABASE_KEY", backend.anonKey().c_str(), 1);

    // The test thread is the main thread from here on: what a host does on
    // its main thread runs from the main queue, so that work the framework
    // hands to the main thread (the sign-out's notice when a stored session
    // is refused at launch) runs at once instead of waiting for a drain.
    auto& main = runtime::MainQueue::shared();
    main.setManualPumpingForTesting(true);
    const auto onMain = [&main](const std::function<void()>& work) {
        std::exception_ptr failure;
        main.async([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        main.drainForTesting();
        if (failure) {
            std::rethrow_exception(failure);
        }
    };
    debughost::DebugHostScene scene;
    std::fprintf(stderr, "setting up against %s\n", backend.url().c_str());
    onMain([&] { scene.setUp(backend.url()); });
    std::shared_ptr<uikit::UIWindow> window;
    onMain([&] { window = scene.makeWindow(); });

    imguifrontend::FrontEnd frontEnd({.title = "debug screens", .offscreen = true});
    const debughost::DebugTour tour{
        onMain,
        // Loads run on workers and post their results back; the tour drains
        // between its tries until a screen shows what it waits for.
        [&main] { main.drainForTesting(); },
        [started = std::chrono::steady_clock::now()](const std::string& step) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::fprintf(stderr, "tour %6lld ms: %s\n", static_cast<long long>(elapsed.count()), step.c_str());
        }};
    const std::filesystem::path folder = VC_SCREENSHOT_DIR;
    const auto written = tour.run(frontEnd, *window, folder);

    ASSERT_EQ(written.size(), 9u);
    for (const auto& png : written) {
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr) << "the menu is closed again";
    window.reset();
    main.drainForTesting();
    main.setManualPumpingForTesting(false);
}

}  // namespace
