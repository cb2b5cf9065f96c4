/*
 * Checks how the Constants getters pick a value: a non-empty environment variable wins, then a
 * string in the JSON settings file, then the built-in default. One table pairs the getters with
 * their variable and file key, and the fixture and the first two tests loop over it. The fixture
 * clears those variables and points VELORA_SETTINGS_FILE into a temporary folder, so a test begins
 * with no settings file and writes one when it needs it. The last test covers the app-extension
 * flag, which also depends on the bundle path.
 */
#include "VeloraCloudCore/Constants.hpp"

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Bundle.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using vccore::Constants;

struct SettingCase {
    const char* environmentName;
    const char* fileKey;
    std::function<std::string()> read;
};

const std::vector<SettingCase> kSettings = {
    {"VELORA_SUPABASE_KEY", "supabaseKey", &Constants::supabaseKey},
    {"VELORA_APP_GROUP", "appGroup", &Constants::appGroup},
    {"VELORA_LOCAL_STORAGE_KEY", "velLocalStorageKey", &Constants::velLocalStorageKey},
    {"VELORA_LOCAL_STORAGE_IV", "velLocalStorageIV", &Constants::velLocalStorageIV},
    {"VELORA_SANDBOX_URL", "sandboxURL", &Constants::sandboxURL},
    {"VELORA_PRODUCTION_URL", "productionURL", &Constants::productionURL},
    {"VELORA_DEBUG_LOG_MAIL_RECIPIENT", "debugLogMailRecipient", &Constants::debugLogMailRecipient},
};

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& setting : kSettings) {
            ::unsetenv(setting.environmentName);
        }
        ::setenv("VELORA_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& setting : kSettings) {
            ::unsetenv(setting.environmentName);
        }
        ::unsetenv("VELORA_SETTINGS_FILE");
    }

    // Replaces the whole file. The temporary stream is destroyed at the end of the statement,
    // which flushes and closes it before the next getter reads.
    void writeSettings(const std::string& contents) {
        std::ofstream(dir_ / "settings.json", std::ios::trunc) << contents;
    }

    vctest::TempDir dir_;
};

TEST_F(ConstantsTest, DefaultsAreNonEmptyAndTheEndpointsAreSecure) {
    // No settings file has been written and the variables are cleared, so these reads yield the
    // built-in defaults.
    for (const auto& setting : kSettings) {
        EXPECT_FALSE(setting.read().empty()) << setting.environmentName;
    }
    EXPECT_TRUE(Constants::sandboxURL().starts_with("https://"));
    EXPECT_TRUE(Constants::productionURL().starts_with("https://"));
    EXPECT_NE(Constants::sandboxURL(), Constants::productionURL());
}

TEST_F(ConstantsTest, TheEnvironmentOverridesTheFileWhichOverridesTheDefault) {
    for (const auto& setting : kSettings) {
        // Still the default on later rounds: the file left by the round before holds only an
        // unrelated key.
        const auto builtIn = setting.read();
        writeSettings(nlohmann::json{{setting.fileKey, std::string("from-file-") + setting.fileKey}}.dump());
        EXPECT_EQ(setting.read(), std::string("from-file-") + setting.fileKey);
        ::setenv(setting.environmentName, "from-environment", 1);
        EXPECT_EQ(setting.read(), "from-environment");
        ::setenv(setting.environmentName, "", 1);
        EXPECT_EQ(setting.read(), std::string("from-file-") + setting.fileKey) << "an empty variable counts as unset";
        ::unsetenv(setting.environmentName);
        writeSettings(R"({"unrelated": "x"})");
        EXPECT_EQ(setting.read(), builtIn);
    }
}

TEST_F(ConstantsTest, AnUnusableSettingsFileIsSkippedWithAWarningThatShowsNoContents) {
    const auto builtIn = Constants::supabaseKey();
    vctest::LogCapture logs;
    // The closing brace is missing, so the text does not parse as JSON although the key and its
    // value are there.
    writeSettings(R"({"supabaseKey": "secret-in-broken-file")");
    EXPECT_EQ(Constants::supabaseKey(), builtIn);
    EXPECT_EQ(Constants::supabaseKey(), builtIn);
    ASSERT_EQ(logs.records().size(), 1u) << "one warning per change of the file";
    EXPECT_EQ(logs.lines().front().find("secret-in-broken-file"), std::string::npos);

    // This file parses, but neither entry is usable: 42 is not a string, and an empty string
    // counts as absent. Both getters fall back to their defaults.
    writeSettings(R"({"supabaseKey": 42, "appGroup": ""})");
    EXPECT_EQ(Constants::supabaseKey(), builtIn);
    EXPECT_EQ(Constants::appGroup(), "group.co.velora.cloud");
}

TEST_F(ConstantsTest, AnAppExtensionIsKnownByItsBundlePathOrTheHostsDeclaration) {
    auto& bundle = foundation::Bundle::main();
    // A null environment means the variable is unset, and a null file means the key is absent. The
    // row with "0" and "true" shows that a set variable beats the file even when it says no;
    // "TRUE" shows that case is ignored, and "yes" does not count as true.
    const struct {
        const char* bundlePath;
        const char* environment;
        const char* file;
        bool isExtension;
    } cases[] = {
        {"/apps/Host.app", nullptr, nullptr, false},
        {"/apps/Host.app/PlugIns/Widget.appex", nullptr, nullptr, true},
        {"/opt/host", "1", nullptr, true},
        {"/opt/host", "TRUE", nullptr, true},
        {"/opt/host", "0", "true", false},
        {"/opt/host", "no", nullptr, false},
        {"/opt/host", nullptr, "true", true},
        {"/opt/host", nullptr, "yes", false},
    };
    for (const auto& c : cases) {
        bundle.setBundlePath(c.bundlePath);
        c.environment ? ::setenv("VELORA_APP_EXTENSION", c.environment, 1) : ::unsetenv("VELORA_APP_EXTENSION");
        // Writing "{}" for a null entry removes the value that the row before may have left.
        writeSettings(c.file ? nlohmann::json{{"appExtension", c.file}}.dump() : "{}");
        EXPECT_EQ(Constants::isAppExtension(), c.isExtension)
            << c.bundlePath << " " << (c.environment ? c.environment : "-") << " " << (c.file ? c.file : "-");
    }
    ::unsetenv("VELORA_APP_EXTENSION");
    // The main bundle is shared by the whole process, so the altered path must not reach later
    // tests.
    bundle.reset();
}

}  // namespace
