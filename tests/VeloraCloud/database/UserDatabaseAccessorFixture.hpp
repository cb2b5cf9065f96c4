/*
 * Set-up shared by the accessor tests: process-wide state is replaced before each test and reset
 * after it, and helpers find paths, create files and pick out log lines and background tasks. The
 * path helpers ask the file manager at each call, so they follow a container that a test swaps or
 * takes away.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/FileManager.hpp"
#include "UIKit/UIApplication.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace vctest {

// File roots in a temp folder (the app group's container among them), a
// module logger that reports errors nowhere, and no background tasks left
// from earlier tests.
class UserDatabaseAccessorFixture : public ::testing::Test {
protected:
    UserDatabaseAccessorFixture() {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        uikit::UIApplication::shared().resetForTesting();
        // Keeps finished tasks in the list, so that tests can check how often each was ended.
        uikit::UIApplication::shared().keepEndedTasksForTesting();
    }
    ~UserDatabaseAccessorFixture() override {
        uikit::UIApplication::shared().resetForTesting();
        InjectedValues::logger().resetForTesting();
    }

    static foundation::FileManager& files() { return foundation::FileManager::defaultManager(); }
    static std::string appGroup() { return vccore::Constants::appGroup(); }
    static std::filesystem::path applicationSupport() {
        return files().url(foundation::SearchPathDirectory::applicationSupport);
    }
    // Dereferences the optional URL, so it must not be called after withoutContainer().
    static std::filesystem::path container() { return *files().containerURL(appGroup()); }
    static void withoutContainer() { files().setAppGroupContainer(appGroup(), std::nullopt); }

    static void touch(const std::filesystem::path& path) {
        // An output stream does not create missing folders; without this line the file would
        // silently not appear.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    // The tasks begun under `name`, each with how often it was ended.
    static std::vector<uikit::UIApplication::BackgroundTaskRecord> tasksNamed(const std::string& name) {
        std::vector<uikit::UIApplication::BackgroundTaskRecord> named;
        for (const auto& task : uikit::UIApplication::shared().backgroundTasks()) {
            if (task.name == name) {
                named.push_back(task);
            }
        }
        return named;
    }

    std::vector<vccommon::LogRecord> accessorLines(const std::string& methodName) const {
        std::vector<vccommon::LogRecord> lines;
        for (const auto& record : logs_.records()) {
            if (record.tag == "VeloraCloud/UserDatabaseAccessor" && record.methodName == methodName) {
                lines.push_back(record);
            }
        }
        return lines;
    }

    // Members are built before the constructor's body runs and destroyed after the destructor's,
    // so the temporary roots and the log capture cover both.
    ScopedFileRoots roots_;
    LogCapture logs_;
};

}  // namespace vctest
