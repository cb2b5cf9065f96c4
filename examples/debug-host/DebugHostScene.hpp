#pragma once

#include <memory>
#include <string>

#include "UIKit/UIWindow.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"

namespace debughost {

// What the desktop debug host shows: the framework set up against `backendURL`
// as the demo does, a few rows in the local database and a few entries in a
// data-source log, and a window with the host's screen and the debug dot.
// setUp() runs on any thread but the main queue; makeWindow() on the main queue.
struct DebugHostScene {
    // Throws when setup or the app open fails.
    void setUp(const std::string& backendURL);
    std::shared_ptr<uikit::UIWindow> makeWindow() const;
    // One more data-source log entry, so a badge flies.
    void logSomething() const;

    std::shared_ptr<vccommon::InMemoryDTODataSourceLogger> logger;
};

}  // namespace debughost
