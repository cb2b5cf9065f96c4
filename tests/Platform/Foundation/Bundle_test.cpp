/*
 * Checks the facts a process reports about its application bundle and whether it runs under a test
 * harness. Bundle values come from the environment and the executable's location until a setter
 * replaces them, and a reset makes the shared bundle read them afresh. The test-run checks change
 * the environment directly and need no reset between changes.
 */
#include "Foundation/Bundle.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "Foundation/ProcessInfo.hpp"

namespace {

using foundation::Bundle;
using foundation::ProcessInfo;

// Cleans up after each bundle test, because both the environment and the main bundle outlive a
// single test. The variables are cleared before the reset so that no test value can be picked up
// again.
class BundleTest : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("VELORA_BUNDLE_ID");
        unsetenv("VELORA_APP_VERSION");
        unsetenv("VELORA_BUILD_NUMBER");
        Bundle::main().reset();
    }
};

TEST_F(BundleTest, DefaultsComeFromTheEnvironmentAndTheExecutable) {
    setenv("VELORA_BUNDLE_ID", "co.velora.host", 1);
    setenv("VELORA_APP_VERSION", "2.4.1", 1);
    // A variable that is set but empty counts as absent, so the build version is nullopt and not
    // an empty string.
    setenv("VELORA_BUILD_NUMBER", "", 1);
    Bundle::main().reset();
    EXPECT_EQ(Bundle::main().identifier(), "co.velora.host");
    EXPECT_EQ(Bundle::main().shortVersion(), "2.4.1");
    EXPECT_EQ(Bundle::main().buildVersion(), std::nullopt);
    EXPECT_EQ(Bundle::main().bundlePath(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_FALSE(Bundle::main().isAppExtension());
}

TEST_F(BundleTest, AnAppExtensionIsRecognisedByItsBundlePath) {
    auto& bundle = Bundle::main();
    bundle.setBundlePath("/apps/Host.app/PlugIns/Widget.appex");
    EXPECT_TRUE(bundle.isAppExtension());
    bundle.setBundlePath("/apps/Host.app");
    EXPECT_FALSE(bundle.isAppExtension());
    // A folder merely called "appex" has no .appex extension and so does not make the process an
    // app extension.
    bundle.setBundlePath("/apps/appex");
    EXPECT_FALSE(bundle.isAppExtension());
    bundle.setBuildVersion("118");
    EXPECT_EQ(bundle.buildVersion(), "118");
}

TEST(ProcessInfoTest, ALinuxHarnessMarksATestRunWithAVeloraSetting) {
    // Either variable alone marks a test run, so the other one must be cleared for the cases below
    // to decide the result.
    unsetenv("XCTestConfigurationFilePath");
    // A null value stands for an unset variable. It comes last, which also leaves the variable
    // unset when the loop ends.
    const struct {
        const char* value;
        bool isTestRun;
    } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("VELORA_TEST_RUN", c.value, 1);
        } else {
            unsetenv("VELORA_TEST_RUN");
        }
        EXPECT_EQ(ProcessInfo::isTestRun(), c.isTestRun) << (c.value ? c.value : "(unset)");
    }
}

TEST(ProcessInfoTest, ReadsTheEnvironmentAndRecognisesATestRun) {
    unsetenv("VELORA_TEST_RUN");
    unsetenv("XCTestConfigurationFilePath");
    EXPECT_FALSE(ProcessInfo::isTestRun());
    setenv("XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration", 1);
    EXPECT_TRUE(ProcessInfo::isTestRun());
    EXPECT_EQ(ProcessInfo::environment("XCTestConfigurationFilePath"), "/tmp/x.xctestconfiguration");
    unsetenv("XCTestConfigurationFilePath");
    EXPECT_EQ(ProcessInfo::environment("VELORA_SURELY_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
