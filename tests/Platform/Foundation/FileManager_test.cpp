#include "Foundation/FileManager.hpp"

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
        EXPECT_EQ(path.string().rfind(roots.base().string(), 0), 0u) << path;
    }
}

TEST(FileManagerTest, AppGroupContainerCanBeMovedOrMarkedUnavailable) {
    vctest::ScopedFileRoots roots;
    auto& fm = FileManager::defaultManager();
    auto container = fm.containerURL("group.co.velora");
    ASSERT_TRUE(container);
    EXPECT_TRUE(std::filesystem::is_directory(*container));

    fm.setAppGroupContainer("group.co.velora", std::nullopt);
    EXPECT_FALSE(fm.containerURL("group.co.velora"));

    fm.setAppGroupContainer("group.co.velora", roots.base() / "elsewhere");
    EXPECT_EQ(fm.containerURL("group.co.velora"), roots.base() / "elsewhere");
}

}  // namespace
