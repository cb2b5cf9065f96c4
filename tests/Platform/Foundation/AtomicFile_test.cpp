/*
 * Checks that writeFileAtomically replaces a file's whole content, applies the requested
 * permissions and leaves nothing else in the folder. Each test works in its own temporary folder,
 * so counting the folder's entries shows whether a stray file stayed behind.
 */
#include "Foundation/AtomicFile.hpp"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Foundation/Error.hpp"
#include "support/TempDir.hpp"

namespace {

std::string read(const std::filesystem::path& file) {
    std::ifstream input(file);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

TEST(AtomicFileTest, ReplacesTheWholeFileWithTheGivenMode) {
    vctest::TempDir dir;
    const auto file = dir / "state.json";
    foundation::writeFileAtomically(file, "first");
    foundation::writeFileAtomically(file, "second, longer");
    EXPECT_EQ(read(file), "second, longer");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that stat reports along with the permissions. Without a
    // mode argument the file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // One entry after two writes means that no intermediate file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    foundation::writeFileAtomically(dir / "shared.txt", "x", std::filesystem::perms(0644));
    ASSERT_EQ(::stat((dir / "shared.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFileTest, AMissingFolderIsAnErrorAndWritesNothing) {
    vctest::TempDir dir;
    try {
        foundation::writeFileAtomically(dir / "absent" / "state.json", "x");
        FAIL() << "expected an error";
    } catch (const foundation::NSError& error) {
        EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(error.code(), ENOENT);
    }
    // The parent folder "absent" must not be created on the way to the ENOENT error.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
