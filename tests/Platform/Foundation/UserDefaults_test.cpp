/*
 * Tests a key-value store that keeps each named suite in a JSON file under the Preferences folder.
 * Instances of one suite share an in-memory store, so a test that wants to prove something reached
 * the disk calls resetStoresForTesting() and opens the suite again. Failures are injected through
 * a hook that runs after the temporary file is written and before it is renamed over the real one.
 * Damaged files are written by hand before the suite is first opened.
 */
#include "Foundation/UserDefaults.hpp"

#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Bundle.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::Date;
using foundation::UserDefaults;
using nlohmann::json;

class UserDefaultsTest : public ::testing::Test {
protected:
    // Both the hook and the cached stores outlive a single test, so they are cleared here even
    // when an assertion ended the test early; otherwise the next test could fail its writes or see
    // old values.
    void TearDown() override {
        foundation::setAtomicWriteBeforeRenameHookForTesting({});
        UserDefaults::resetStoresForTesting();
    }

    // Asks the file manager for the folder on each call, so the tests look for files through the
    // same lookup of application support.
    std::filesystem::path preferences() const {
        return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
               "Preferences";
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream input(file);
        return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    }

    vctest::ScopedFileRoots roots;
};

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesANewInstance) {
    const Date launch = Date::fromMicrosecondsSince1970(1714557600123456);
    // Zero and 0xFF check that bytes neither end at a null nor need to be valid text.
    const UserDefaults::Bytes bytes = {0x00, 0xFF, 0x10};
    {
        UserDefaults defaults("group.co.velora.app");
        defaults.set(true, "flag");
        // This is 2^53 + 1, which a double cannot hold, so the value survives only if integers are
        // never passed through floating point.
        defaults.set(std::int64_t{9007199254740993}, "count");
        defaults.set(2.5, "ratio");
        defaults.set("hello", "greeting");
        defaults.set(bytes, "blob");
        defaults.set(launch, "VeloraCloud.FirstTimeUserTracking");
        defaults.set(json::array({1, "two", json::object({{"three", 3}})}), "list");
        defaults.set(json::object({{"nested", json::object({{"deep", true}})}}), "dict");
    }
    // Without this the new instance could answer from memory and the file would go untested.
    UserDefaults::resetStoresForTesting();

    UserDefaults reopened("group.co.velora.app");
    EXPECT_TRUE(reopened.boolValue("flag"));
    EXPECT_EQ(reopened.integerValue("count"), 9007199254740993);
    EXPECT_EQ(reopened.doubleValue("ratio"), 2.5);
    EXPECT_EQ(reopened.stringValue("greeting"), "hello");
    EXPECT_EQ(reopened.dataValue("blob"), bytes);
    EXPECT_EQ(reopened.dateValue("VeloraCloud.FirstTimeUserTracking"), launch);
    EXPECT_EQ(reopened.object("list"), json::array({1, "two", json::object({{"three", 3}})}));
    EXPECT_EQ(reopened.object("dict"), json::object({{"nested", json::object({{"deep", true}})}}));
    EXPECT_EQ(reopened.dictionaryRepresentation().size(), 8u);

    const auto file = preferences() / "group.co.velora.app.json";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file may be read and written by its owner alone; group and others get no access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(UserDefaultsTest, ATornWriteLeavesTheOldFileIntact) {
    UserDefaults defaults("torn");
    defaults.set("old", "value");
    const auto file = preferences() / "torn.json";
    const std::string before = read(file);

    // A crash between writing the temp file and renaming it over the old one.
    foundation::setAtomicWriteBeforeRenameHookForTesting(
        [](const std::filesystem::path&) { throw std::runtime_error("crash"); });
    // A std::runtime_error from the hook passes through set() to the caller, unlike the NSError in
    // the next test, which set() absorbs.
    EXPECT_THROW(defaults.set("new", "value"), std::runtime_error);
    foundation::setAtomicWriteBeforeRenameHookForTesting({});

    EXPECT_EQ(read(file), before);
    // Counts the entries other than the real file. The one expected is the temporary file, which
    // shows that the failure came after writing and before the rename.
    std::size_t strayTemps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(preferences())) {
        strayTemps += entry.path() != file ? 1 : 0;
    }
    EXPECT_EQ(strayTemps, 1u) << "the crashed write should have left its temp file";

    // The next process reads the old whole file and ignores the stray temp file.
    UserDefaults::resetStoresForTesting();
    // Stores were dropped first, so "old" can come only from the file that the failed write did
    // not replace.
    EXPECT_EQ(UserDefaults("torn").stringValue("value"), "old");
}

TEST_F(UserDefaultsTest, AFailedWriteStaysPendingUntilSynchronize) {
    UserDefaults defaults("pending");
    defaults.set("first", "key");
    const auto file = preferences() / "pending.json";

    // A write that fails the way a full disk would.
    foundation::setAtomicWriteBeforeRenameHookForTesting(
        [](const std::filesystem::path&) { throw foundation::NSError("NSPOSIXErrorDomain", 28, "No space"); });
    // The write fails, yet set() returns normally and the new value is readable from memory at
    // once; synchronize() is what reports the failure.
    defaults.set("second", "key");
    EXPECT_EQ(defaults.stringValue("key"), "second");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(read(file).find("second"), std::string::npos);

    foundation::setAtomicWriteBeforeRenameHookForTesting({});
    // With the hook gone the pending value is written, and the second call shows that
    // synchronizing with nothing pending also counts as success.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults::resetStoresForTesting();
    EXPECT_EQ(UserDefaults("pending").stringValue("key"), "second");
}

TEST_F(UserDefaultsTest, ACorruptFileIsIgnoredRatherThanHalfRead) {
    std::filesystem::create_directories(preferences());
    // The text breaks off after the second key, so the first pair is complete even though the
    // document is not.
    std::ofstream(preferences() / "corrupt.json") << R"({"kept": 1, "lost": )";
    UserDefaults defaults("corrupt");
    // "kept" could have been read before the cut, but a file that does not parse as a whole
    // supplies no values.
    EXPECT_FALSE(defaults.object("kept"));
    defaults.set(2, "fresh");
    UserDefaults::resetStoresForTesting();
    EXPECT_EQ(UserDefaults("corrupt").dictionaryRepresentation(), json::object({{"fresh", 2}}));
}

// The files beside `file` that it was set aside as.
std::vector<std::filesystem::path> setAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "deep.json.damaged-1" counts for "deep.json", while "deep.json" itself does not.
        if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Wraps the number 1 in the given count of arrays: depth 0 gives 1, depth 2 gives [[1]].
json nested(std::size_t depth) {
    json value = 1;
    for (std::size_t i = 0; i < depth; ++i) value = json::array({std::move(value)});
    return value;
}

TEST_F(UserDefaultsTest, DamagedFilesAreSetAsideAndTheSuiteStartsEmpty) {
    std::filesystem::create_directories(preferences());
    // Well-formed JSON, but 50,000 arrays deep, so it must be turned down for its depth and not
    // for its syntax.
    const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"deep", R"({"kept": 1, "deep": )" + deep + "}"},
        {"truncated", R"({"kept": 1, "lost": )"},
        {"notAnObject", "[1, 2]"},
    };
    // Each suite goes through the whole recovery: open the damaged file, find it moved aside with
    // its contents unchanged, store a value, then reopen.
    for (const auto& [suite, contents] : cases) {
        SCOPED_TRACE(suite);
        const auto file = preferences() / (suite + ".json");
        std::ofstream(file) << contents;
        UserDefaults defaults(suite);
        EXPECT_EQ(defaults.dictionaryRepresentation(), json::object());
        const auto aside = setAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read(aside.front()), contents);
        defaults.set(2, "fresh");
        UserDefaults::resetStoresForTesting();
        EXPECT_EQ(UserDefaults(suite).dictionaryRepresentation(), json::object({{"fresh", 2}}));
        // Still one: the fresh file that replaced the damaged one was read normally and not set
        // aside too.
        EXPECT_EQ(setAside(file).size(), 1u);
    }
}

TEST_F(UserDefaultsTest, ValuesNestedAsDeepAsAFileMayBeAreKeptAndDeeperOnesRefused) {
    UserDefaults defaults("nesting");
    // The file's top-level object adds one level, so 255 arrays inside it reach 256 levels, while
    // 256 arrays would reach 257.
    defaults.set(nested(255), "deepest");
    try {
        defaults.set(nested(256), "tooDeep");
        // Reached only if set() did not throw. The refusal has to come when the value is stored,
        // since a file nested too deeply would be set aside on the next start and take the suite's
        // other values with it.
        ADD_FAILURE() << "a value too deep to read back was stored";
    } catch (const foundation::NSError& error) {
        EXPECT_EQ(error.code(), 2);
    }
    UserDefaults::resetStoresForTesting();
    EXPECT_EQ(UserDefaults("nesting").object("deepest"), nested(255));
    EXPECT_FALSE(UserDefaults("nesting").object("tooDeep"));
    EXPECT_TRUE(setAside(preferences() / "nesting.json").empty());
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsRefusedAndLaterChangesStillReachTheFile) {
    UserDefaults defaults("utf8");
    // Puts bad bytes in a plain string, inside an array, and in the key. "\xc3" opens a two-byte
    // UTF-8 sequence that never gets its second byte.
    for (const auto& [value, key] : std::vector<std::pair<json, std::string>>{
             {json("\xff\xfe"), "text"}, {json::array({"ok", "\xc3"}), "list"}, {json(1), "key\xff"}}) {
        try {
            defaults.set(value, key);
            ADD_FAILURE() << "taken: " << key;
        } catch (const foundation::NSError& error) {
            EXPECT_EQ(error.code(), 3);
        }
    }
    // A refused value left in memory would make this write fail as well, so finding exactly one
    // entry after reopening shows that the refusals stored nothing.
    defaults.set(json("later"), "later");
    UserDefaults::resetStoresForTesting();
    EXPECT_EQ(UserDefaults("utf8").dictionaryRepresentation(), json::object({{"later", "later"}}));
}

TEST_F(UserDefaultsTest, SuitesOfTheSameNameShareOneStore) {
    UserDefaults first("shared");
    UserDefaults second("shared");
    UserDefaults other("other");
    first.set(1, "k");
    EXPECT_EQ(second.integerValue("k"), 1);
    EXPECT_FALSE(other.object("k"));
    second.removeObject("k");
    EXPECT_FALSE(first.object("k"));
    first.set(5, "k");
    // Setting null removes the key, so a reader finds nothing there and not a stored null.
    first.set(nullptr, "k");
    EXPECT_FALSE(second.object("k"));
}

TEST_F(UserDefaultsTest, RemovingAPersistentDomainEmptiesItOnDisk) {
    UserDefaults suite("domain");
    suite.set("v", "k");
    ASSERT_TRUE(std::filesystem::exists(preferences() / "domain.json"));
    // The domain is named by argument, so the standard suite can clear another one. The open
    // instance must see the change too, or its next write could bring the old values back.
    UserDefaults::standard().removePersistentDomain("domain");
    EXPECT_TRUE(suite.dictionaryRepresentation().empty());
    EXPECT_FALSE(std::filesystem::exists(preferences() / "domain.json"));
    UserDefaults::resetStoresForTesting();
    EXPECT_TRUE(UserDefaults("domain").dictionaryRepresentation().empty());
}

// Booleans accept words such as "YES" and treat nonzero numbers as true. Doubles are cut toward
// zero, so 3.9 gives 3 and -3.9 gives -3. Unusable text or a missing key reads as 0, and numbers
// are not turned into strings.
TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform) {
    UserDefaults d("typed");
    d.set("YES", "yesText");
    d.set("0", "zeroText");
    d.set("12", "twelveText");
    d.set(3.9, "double");
    d.set(-3.9, "negativeDouble");
    d.set(false, "false");
    d.set("words", "words");
    EXPECT_TRUE(d.boolValue("yesText"));
    EXPECT_FALSE(d.boolValue("zeroText"));
    EXPECT_TRUE(d.boolValue("double"));
    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_EQ(d.integerValue("twelveText"), 12);
    EXPECT_EQ(d.integerValue("double"), 3);
    EXPECT_EQ(d.integerValue("negativeDouble"), -3);
    EXPECT_EQ(d.integerValue("words"), 0);
    EXPECT_EQ(d.integerValue("missing"), 0);
    EXPECT_EQ(d.doubleValue("twelveText"), 12.0);
    EXPECT_EQ(d.doubleValue("false"), 0.0);
    EXPECT_FALSE(d.stringValue("double"));
    EXPECT_FALSE(d.dateValue("words"));
    EXPECT_FALSE(d.dataValue("words"));
    // A negative count, five microseconds before 1970, checks that the encoding keeps both the
    // sign and the full precision.
    EXPECT_EQ(UserDefaults::decodeDate(UserDefaults::encode(Date::fromMicrosecondsSince1970(-5))),
              Date::fromMicrosecondsSince1970(-5));
    // The "$data" key alone does not make an object a byte value; its text must also decode as
    // base64.
    EXPECT_FALSE(UserDefaults::decodeData(json::object({{"$data", "not base64!"}})));
}

TEST_F(UserDefaultsTest, SuiteNamesMustBeSafeFileNames) {
    // The name becomes part of a file path, so separators, a leading dot, spaces, control
    // characters and the empty name are refused. suite() reports this with an empty result, the
    // constructor by throwing.
    for (const char* name : {"", ".hidden", "../escape", "a/b", "a b", "..", "name\n"}) {
        EXPECT_FALSE(UserDefaults::suite(name)) << name;
        EXPECT_THROW(UserDefaults{std::string(name)}, foundation::NSError) << name;
    }
    EXPECT_TRUE(UserDefaults::suite("group.co.velora_app-1"));
}

TEST_F(UserDefaultsTest, StandardSuiteIsNamedByTheBundleIdentifier) {
    auto& bundle = foundation::Bundle::main();
    bundle.setIdentifier("co.velora.host");
    UserDefaults::standard().set(1, "k");
    EXPECT_TRUE(std::filesystem::exists(preferences() / "co.velora.host.json"));
    EXPECT_EQ(UserDefaults("co.velora.host").integerValue("k"), 1);
    // Without an identifier the standard suite falls back to a fixed name, and the change takes
    // effect on the next call to standard().
    bundle.setIdentifier(std::nullopt);
    EXPECT_EQ(UserDefaults::standard().suiteName(), "standard");
    // The main bundle is shared by the process, so later tests would otherwise inherit the changed
    // state.
    bundle.reset();
}

}  // namespace
