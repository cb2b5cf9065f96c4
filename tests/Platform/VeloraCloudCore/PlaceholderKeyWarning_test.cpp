/*
 * Checks that host-provided key material causes no log record, and that reading the built-in
 * material logs a single warning naming both settings without their values.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "VeloraCloudCore/Constants.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

// The warning is given once per process, so this program reads the key
// material for the first time here.
namespace {

using vccore::Constants;

TEST(PlaceholderKeyWarningTest, OneWarningNamesTheSettingsButNoValue) {
    vctest::TempDir dir;
    ::setenv("VELORA_SETTINGS_FILE", (dir.path() / "absent.json").c_str(), 1);
    vctest::LogCapture logs;

    ::setenv("VELORA_LOCAL_STORAGE_KEY", "host-key", 1);
    ::setenv("VELORA_LOCAL_STORAGE_IV", "host-iv", 1);
    // These reads come first, as they must neither warn nor use up the one warning.
    EXPECT_EQ(Constants::velLocalStorageKey(), "host-key");
    EXPECT_EQ(Constants::velLocalStorageIV(), "host-iv");
    EXPECT_TRUE(logs.records().empty()) << "a deployment with its own key material hears nothing";

    ::unsetenv("VELORA_LOCAL_STORAGE_KEY");
    ::unsetenv("VELORA_LOCAL_STORAGE_IV");
    const auto placeholderKey = Constants::velLocalStorageKey();
    const auto placeholderIV = Constants::velLocalStorageIV();
    // A third read of built-in material, after one each of the key and the IV, still leaves just
    // one record.
    Constants::velLocalStorageKey();
    ASSERT_EQ(logs.records().size(), 1u);
    const auto line = logs.lines().front();
    EXPECT_NE(line.find("VELORA_LOCAL_STORAGE_KEY"), std::string::npos) << line;
    EXPECT_NE(line.find("VELORA_LOCAL_STORAGE_IV"), std::string::npos) << line;
    // The values were read above so that the log line can be searched for them.
    EXPECT_EQ(line.find(placeholderKey), std::string::npos) << line;
    EXPECT_EQ(line.find(placeholderIV), std::string::npos) << line;
    EXPECT_EQ(logs.records().front().level, vccommon::LogLevel::Kind::warning);
    ::unsetenv("VELORA_SETTINGS_FILE");
}

}  // namespace
