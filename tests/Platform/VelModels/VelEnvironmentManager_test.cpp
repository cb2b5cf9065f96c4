/*
 * Checks how the choice between the sandbox and production environments is stored and read back.
 * Each manager gets its file path from a callback, so tests can point two managers at one file and
 * treat the second as the next launch. Without a usable stored choice the answer is production.
 */
#include "VelModels/VelEnvironmentManager.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "support/TempDir.hpp"

namespace {

using velmodels::EnvSwitchEnvironment;
using velmodels::VelEnvironmentManager;

TEST(EnvSwitchEnvironmentTest, SandboxComesFirst) {
    const auto all = EnvSwitchEnvironment::allCases();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], EnvSwitchEnvironment::sandbox);
    EXPECT_EQ(all[0].name(), "sandbox");
    EXPECT_EQ(all[1].name(), "production");
    EXPECT_EQ(EnvSwitchEnvironment::fromId("production"), EnvSwitchEnvironment::production);
    // Names are matched with their exact case.
    EXPECT_EQ(EnvSwitchEnvironment::fromId("Sandbox"), std::nullopt);
}

TEST(VelEnvironmentManagerTest, ChoiceSurvivesANewManager) {
    vctest::TempDir dir;
    // The "env" folder does not exist yet, so storing the choice has to create it.
    const auto file = dir / "env" / "target";
    VelEnvironmentManager first([&] { return file; });
    EXPECT_EQ(first.targetEnvironment(), EnvSwitchEnvironment::production);

    first.setTargetEnvironment(EnvSwitchEnvironment::sandbox);
    EXPECT_EQ(first.targetEnvironment(), EnvSwitchEnvironment::sandbox);

    VelEnvironmentManager nextLaunch([&] { return file; });
    EXPECT_EQ(nextLaunch.targetEnvironment(), EnvSwitchEnvironment::sandbox);
}

TEST(VelEnvironmentManagerTest, UnreadableChoiceFallsBackToProduction) {
    vctest::TempDir dir;
    const auto file = dir / "target";
    // "staging" names no known environment, so it counts as no choice.
    std::ofstream(file) << "staging\n";
    VelEnvironmentManager manager([&] { return file; });
    EXPECT_EQ(manager.targetEnvironment(), EnvSwitchEnvironment::production);
}

TEST(VelEnvironmentManagerTest, FailedWriteKeepsThePreviousChoice) {
    vctest::TempDir dir;
    // A regular file stands where the parent folder should be, which makes the write fail.
    std::ofstream(dir / "blocker") << "a file where a folder is needed";
    VelEnvironmentManager manager([&] { return dir / "blocker" / "target"; });
    EXPECT_THROW(manager.setTargetEnvironment(EnvSwitchEnvironment::sandbox), foundation::NSError);
    EXPECT_EQ(manager.targetEnvironment(), EnvSwitchEnvironment::production);
}

TEST(VelEnvironmentManagerTest, SharedManagerStoresUnderApplicationSupport) {
    vctest::ScopedFileRoots roots;
    VelEnvironmentManager::shared().setTargetEnvironment(EnvSwitchEnvironment::sandbox);
    // Spelling out the path here pins the location: moving the shared manager's file would lose
    // choices already stored.
    VelEnvironmentManager reread([&] {
        return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
               "VelEnvironmentManager" / "targetEnvironment";
    });
    EXPECT_EQ(reread.targetEnvironment(), EnvSwitchEnvironment::sandbox);
}

}  // namespace
