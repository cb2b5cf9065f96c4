/*
 * Checks where the shared FileManager places its folders and app group containers, and that it
 * creates them when asked for. The locations come from environment variables or from explicit
 * overrides. The manager holds on to what it has resolved, so tests that change the environment
 * call reset afterwards and put the variables back before they end or as their scope closes.
 */
#include "Foundation/FileManager.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace {

using foundation::FileManager;
using foundation::SearchPathDirectory;

TEST(FileManagerTest, RootsLiveUnderTheBaseAndAreCreated) {
    vctest::ScopedFileRoots roots;
    auto& fm = FileManager::defaultManager();
    for (auto dir : {SearchPathDirectory::applicationSupport, SearchPathDirectory::documents,
                     SearchPathDirectory::caches, SearchPathDirectory::temporary}) {
        auto path = fm.url(dir);
        EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the base folder.
        EXPECT_EQ(path.string().rfind(roots.base().string(), 0), 0u) << path;
    }
}

TEST(FileManagerTest, AppGroupContainerCanBeMovedOrMarkedUnavailable) {
    vctest::ScopedFileRoots roots;
    auto& fm = FileManager::defaultManager();
    auto container = fm.containerURL("group.co.velora");
    ASSERT_TRUE(container);
    EXPECT_TRUE(std::filesystem::is_directory(*container));

    // Passing nullopt marks the group as unavailable, which differs from having no override: the
    // lookup then returns nothing instead of the default folder.
    fm.setAppGroupContainer("group.co.velora", std::nullopt);
    EXPECT_FALSE(fm.containerURL("group.co.velora"));

    fm.setAppGroupContainer("group.co.velora", roots.base() / "elsewhere");
    EXPECT_EQ(fm.containerURL("group.co.velora"), roots.base() / "elsewhere");
}

// Sets or clears one environment variable for a scope.
class ScopedVariable {
public:
    // The name is kept as a bare pointer, so it must outlive the guard; the literals used here do.
    // The old value is copied before the variable changes, and a null value clears the variable.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means the variable did not exist before, so it is removed rather than set to
    // an empty text.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FileManagerTest, AnAppGroupContainerIsNamedAfterTheGroupInTheDataHome) {
    vctest::TempDir dir;
    const auto home = dir.path() / "home";
    const auto xdg = dir.path() / "xdg";
    const auto data = dir.path() / "data";
    // The rows run from lowest to highest priority: HOME with .local/share, then XDG_DATA_HOME,
    // then VELORA_DATA_DIR, which wins even when both others are set. The pointers refer to the
    // paths above, which live until the test ends.
    const struct {
        const char* veloraDataDir;
        const char* xdgDataHome;
        std::filesystem::path expected;
    } cases[] = {
        {nullptr, nullptr, home / ".local" / "share" / "group.co.velora"},
        {nullptr, xdg.c_str(), xdg / "group.co.velora"},
        {data.c_str(), xdg.c_str(), data / "group.co.velora"},
    };
    auto& fm = FileManager::defaultManager();
    ScopedVariable homeVariable("HOME", home.c_str());
    for (const auto& c : cases) {
        ScopedVariable dataDir("VELORA_DATA_DIR", c.veloraDataDir);
        ScopedVariable xdgHome("XDG_DATA_HOME", c.xdgDataHome);
        // Needed after the variables change and before the lookup, or the manager could answer
        // with the folder of the previous row.
        fm.reset();
        EXPECT_EQ(fm.containerURL("group.co.velora"), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
    }
    fm.reset();
}

TEST(FileManagerTest, ARelativeDataFolderIsResolvedOnceAgainstTheWorkingDirectory) {
    vctest::TempDir dir;
    const auto previousDirectory = std::filesystem::current_path();
    const char* previous = std::getenv("VELORA_DATA_DIR");
    // Copied now, because the setenv call below may invalidate the pointer from getenv.
    const std::optional<std::string> previousDataDir = previous ? std::optional<std::string>(previous) : std::nullopt;
    std::filesystem::create_directories(dir / "start");
    std::filesystem::create_directories(dir / "later");
    std::filesystem::current_path(dir / "start");
    setenv("VELORA_DATA_DIR", "data/state", 1);
    auto& fm = FileManager::defaultManager();
    // The relative folder is tied to the working directory here, while that is still "start".
    fm.reset();

    // Read back from the system instead of built from dir, since the temporary path may contain
    // symbolic links that the working directory shows resolved.
    const auto expected = std::filesystem::current_path() / "data" / "state";
    // Moving away before the first lookup shows that later lookups do not resolve the folder
    // again; the check on "later/data" confirms that nothing was created there.
    std::filesystem::current_path(dir / "later");
    EXPECT_EQ(fm.url(SearchPathDirectory::applicationSupport), expected / "Application Support");
    EXPECT_EQ(fm.containerURL("group.co.velora"), expected / "group.co.velora");
    EXPECT_TRUE(expected.is_absolute());
    EXPECT_FALSE(std::filesystem::exists(dir / "later" / "data"));

    // The working directory is restored before dir goes out of scope, so the process does not stay
    // inside a temporary folder.
    std::filesystem::current_path(previousDirectory);
    if (previousDataDir) {
        setenv("VELORA_DATA_DIR", previousDataDir->c_str(), 1);
    } else {
        unsetenv("VELORA_DATA_DIR");
    }
    fm.reset();
}

}  // namespace
