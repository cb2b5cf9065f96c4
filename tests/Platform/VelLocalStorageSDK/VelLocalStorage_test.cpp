/*
 * Checks a typed key-value store that seals its values before they go into a UserDefaults suite,
 * kept on disk as one JSON file per suite. A sealed entry is the text "v1." followed by base64.
 * Many tests go underneath the store, reading or planting raw entries through UserDefaults or
 * rewriting the file, and then read through the store and compare the kind of error thrown.
 * Because the UserDefaults stores are shared by the process, they are reset around each test and
 * also wherever a test needs to read from disk afresh.
 */
#include "VelLocalStorageSDK/VelLocalStorage.hpp"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/Base64.hpp"
#include "Foundation/Decimal.hpp"
#include "Foundation/FileManager.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::UserDefaults;
using vellocalstorage::VelLocalStorage;
using vellocalstorage::VelLocalStorageError;
using Kind = VelLocalStorageError::Kind;

constexpr char kKey[] = "test-key-material";
constexpr char kIV[] = "test-iv-material";
constexpr char kSuite[] = "InstallationValueCollection";
// Contains a marker that tests search for in the file and in error texts, where it must not
// appear.
constexpr char kSecret[] = "eyJhbGciOiJIUzI1NiJ9.plaintext-marker-4711.sig";

class VelLocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::resetStoresForTesting(); }
    void TearDown() override { UserDefaults::resetStoresForTesting(); }

    // Each call makes a separate store with the same material by default, so one can read what
    // another wrote. Passing a different key gives a store whose entries the others cannot open.
    static VelLocalStorage makeStore(const std::string& suite = kSuite, const std::string& key = kKey) {
        return VelLocalStorage(key, kIV, {suite}, {});
    }

    // Follows the layout UserDefaults writes to. Callers synchronize the suite first so that the
    // file is up to date.
    std::filesystem::path suiteFile(const std::string& suite = kSuite) {
        return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
               "Preferences" / (suite + ".json");
    }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

    // Runs the operation and hands back the kind of the error it throws. If nothing is thrown the
    // test is marked as failed, and the kind returned then is one that no test here expects, so it
    // cannot pass for a match. Other exception types are not caught.
    static Kind failureKind(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const VelLocalStorageError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "expected a VelLocalStorageError";
        return Kind::cryptoFailure;
    }

    vctest::ScopedFileRoots roots_;
};

TEST_F(VelLocalStorageTest, ValuesOfEachTypeReadBackAndSurviveARestart) {
    auto store = makeStore();
    const auto identifier = foundation::UUID::random();
    const auto amount = foundation::Decimal::parse("12.50").value();
    store.set(std::string("tracker"), "trackerNameKey");
    store.set(amount, "costAmountKey");
    store.set(identifier, "installationID");
    // The outer optional is set and the inner one is empty, so this stores "none" as a value. An
    // empty outer optional would remove the entry instead.
    store.set(std::optional<std::optional<foundation::UUID>>(std::optional<foundation::UUID>()), "noIdentifier");
    store.set(std::int64_t{1234567890123}, "appleAppIDKey");

    auto check = [&](const VelLocalStorage& reader) {
        EXPECT_EQ(reader.object<std::string>("trackerNameKey"), "tracker");
        EXPECT_EQ(reader.object<foundation::Decimal>("costAmountKey"), amount);
        EXPECT_EQ(reader.object<foundation::UUID>("installationID"), identifier);
        auto optionalIdentifier = reader.object<std::optional<foundation::UUID>>("noIdentifier");
        // The outer optional tells that the entry exists; the inner one is the stored value.
        ASSERT_TRUE(optionalIdentifier.has_value());
        EXPECT_EQ(*optionalIdentifier, std::nullopt);
        EXPECT_EQ(reader.object<std::int64_t>("appleAppIDKey"), 1234567890123);
    };
    check(store);
    // Acts as the restart: the loaded suites are dropped, so the second check has to get its
    // values from the file through a new store.
    UserDefaults::resetStoresForTesting();
    check(makeStore());
}

TEST_F(VelLocalStorageTest, MissingRemovedAndNoneValuesReadAsNone) {
    auto store = makeStore();
    EXPECT_EQ(store.object<std::string>("never"), std::nullopt);

    store.set(std::string("a"), "removed");
    store.removeObject("removed");
    EXPECT_EQ(store.object<std::string>("removed"), std::nullopt);

    store.set(std::string("b"), "cleared");
    store.set(std::optional<std::string>(), "cleared");
    EXPECT_EQ(store.object<std::string>("cleared"), std::nullopt);
    // Looks underneath the store to prove that the entry itself is gone, not merely sealed as an
    // empty value.
    EXPECT_FALSE(UserDefaults(kSuite).object("cleared").has_value());
}

TEST_F(VelLocalStorageTest, TheFileHoldsNoPlaintextAndEqualValuesDifferOnDisk) {
    auto store = makeStore();
    store.set(std::string(kSecret), "first");
    store.set(std::string(kSecret), "second");
    ASSERT_TRUE(UserDefaults(kSuite).synchronize());

    const auto contents = readFile(suiteFile());
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.find("plaintext-marker-4711"), std::string::npos);
    EXPECT_EQ(contents.find(kKey), std::string::npos);
    // Equal plaintexts under two keys must not give equal sealed texts, or the file would reveal
    // which values match.
    EXPECT_NE(UserDefaults(kSuite).stringValue("first"), UserDefaults(kSuite).stringValue("second"));

    struct stat info {};
    ASSERT_EQ(::stat(suiteFile().c_str(), &info), 0);
    // The mask keeps the permission bits only; 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(VelLocalStorageTest, AFlippedByteOnDiskMakesTheReadThrow) {
    auto store = makeStore();
    store.set(std::string(kSecret), "token");
    ASSERT_TRUE(UserDefaults(kSuite).synchronize());

    // Flip one bit of the sealed bytes (not of their base64 text, which would
    // fail before the cipher is even reached), then rewrite the file.
    auto sealed = UserDefaults(kSuite).stringValue("token").value();
    // The first three characters are the "v1." prefix, which is not base64 and is put back
    // unchanged after the edit.
    auto box = foundation::base64Decode(sealed.substr(3)).value();
    box[box.size() / 2] ^= 0x01;
    const auto tampered = sealed.substr(0, 3) + foundation::base64Encode(box);
    auto contents = readFile(suiteFile());
    const auto at = contents.find(sealed);
    // The replacement works only if the sealed text stands in the JSON exactly as UserDefaults
    // returns it, without escapes.
    ASSERT_NE(at, std::string::npos);
    contents.replace(at, sealed.size(), tampered);
    std::ofstream(suiteFile(), std::ios::binary | std::ios::trunc) << contents;
    // Drops the suite as loaded before the edit, so the read below sees the altered file.
    UserDefaults::resetStoresForTesting();

    EXPECT_EQ(failureKind([&] { (void)makeStore().object<std::string>("token"); }), Kind::unreadableValue);
}

TEST_F(VelLocalStorageTest, EntriesThatAreNotSealedHereDoNotRead) {
    auto store = makeStore();
    store.set(std::string(kSecret), "original");
    const auto sealed = UserDefaults(kSuite).stringValue("original").value();
    auto otherMaterial = makeStore(kSuite, "other-key-material");
    otherMaterial.set(std::string(kSecret), "otherKeyMaterial");

    // Each entry breaks one thing. The first is a sound sealed text moved to another key, which
    // must fail because a value is bound to the key it was stored under. The truncated one keeps
    // the prefix and only 17 characters of base64.
    const std::vector<std::pair<std::string, nlohmann::json>> entries = {
        {"movedFromAnotherKey", sealed},
        {"notAString", 42},
        {"unknownFormat", "v2." + sealed.substr(3)},
        {"notBase64", "v1.@@@@"},
        {"truncated", sealed.substr(0, 20)},
        {"empty", ""},
    };
    for (const auto& [key, value] : entries) {
        // Writes straight to the suite, past the sealing that the store would apply.
        UserDefaults(kSuite).set(value, key);
    }
    for (const auto& entry : entries) {
        // Clang 14 cannot capture a structured binding in a lambda.
        const std::string& key = entry.first;
        EXPECT_EQ(failureKind([&] { (void)store.object<std::string>(key); }), Kind::unreadableValue) << key;
    }
    // This entry is well formed and sits under its own key, but was sealed with other key
    // material.
    EXPECT_EQ(failureKind([&] { (void)store.object<std::string>("otherKeyMaterial"); }), Kind::unreadableValue);
}

TEST_F(VelLocalStorageTest, DeletingTheKeyFromItsSuiteEmptiesIt) {
    auto store = makeStore("AttributionValueCollection");
    store.set(std::string("campaign"), "campaignKey");
    auto suite = UserDefaults::suite("AttributionValueCollection");
    ASSERT_TRUE(suite.has_value());
    // Removes the entry behind the store's back; the read must notice, so the store may not answer
    // from a copy of its own.
    suite->removeObject("campaignKey");
    EXPECT_EQ(store.object<std::string>("campaignKey"), std::nullopt);
}

TEST_F(VelLocalStorageTest, AValueOfAnotherTypeFailsToDecode) {
    auto store = makeStore();
    store.set(std::string("not a number"), "value");
    // The entry opens correctly here and only its content does not fit, hence decodingFailed and
    // not unreadableValue.
    EXPECT_EQ(failureKind([&] { (void)store.object<std::int64_t>("value"); }), Kind::decodingFailed);
    EXPECT_EQ(failureKind([&] { (void)store.object<foundation::UUID>("value"); }), Kind::decodingFailed);
}

TEST_F(VelLocalStorageTest, ANumberThatIsNoExactIntegerOfTheTypeFailsToDecode) {
    auto store = makeStore();
    // 1.5 has a fraction and the rest lie outside the range: the last is 2^63, one more than the
    // largest int64_t.
    for (double stored : {1.5, 1e300, -1e300, 9223372036854775808.0}) {
        store.set(stored, "value");
        EXPECT_EQ(failureKind([&] { (void)store.object<std::int64_t>("value"); }), Kind::decodingFailed) << stored;
    }
    // 2^40 fits the 64-bit type it was stored as, but is far above the int32_t limit of 2^31 - 1.
    store.set(std::int64_t{1} << 40, "value");
    EXPECT_EQ(failureKind([&] { (void)store.object<std::int32_t>("value"); }), Kind::decodingFailed);
    store.set(std::int64_t{-1}, "value");
    EXPECT_EQ(failureKind([&] { (void)store.object<std::uint64_t>("value"); }), Kind::decodingFailed);
    store.set(42.0, "value");
    EXPECT_EQ(store.object<std::int64_t>("value"), 42);
    // Exactly -2^63, the smallest int64_t, so the lower bound belongs to the accepted range while
    // 2^63 above does not.
    store.set(-9223372036854775808.0, "value");
    EXPECT_EQ(store.object<std::int64_t>("value"), std::numeric_limits<std::int64_t>::min());
}

TEST_F(VelLocalStorageTest, ValuesThatCannotBeEncodedAreRefused) {
    auto store = makeStore();
    // The bytes FF and FE never occur in valid UTF-8, so this text has no JSON form. The refusal
    // must leave no entry behind.
    EXPECT_EQ(failureKind([&] { store.set(std::string("\xff\xfe"), "badText"); }), Kind::encodingFailed);
    EXPECT_FALSE(UserDefaults(kSuite).object("badText").has_value());
}

TEST_F(VelLocalStorageTest, AnUnfitSuiteNameIsRefused) {
    // The suite name becomes part of a file name, so a name such as "../escape" could otherwise
    // lead out of the Preferences folder.
    for (const std::string name : {"", "../escape", ".hidden", "a/b"}) {
        EXPECT_EQ(failureKind([&] { (void)makeStore(name); }), Kind::invalidConfiguration) << name;
    }
}

TEST_F(VelLocalStorageTest, ErrorTextsNameTheEntryButNoValue) {
    auto store = makeStore();
    // The prefix is right but the rest was never sealed, so the read fails while holding the
    // marker, which the error texts must not repeat.
    UserDefaults(kSuite).set(std::string("v1.") + kSecret, "token");
    try {
        (void)store.object<std::string>("token");
        FAIL() << "expected a VelLocalStorageError";
    } catch (const VelLocalStorageError& error) {
        for (const auto& text : {error.description(), error.localizedDescription()}) {
            EXPECT_NE(text.find("token"), std::string::npos) << text;
            EXPECT_EQ(text.find("plaintext-marker"), std::string::npos) << text;
        }
        EXPECT_EQ(error.description(),
                  "VelLocalStorageError.unreadableValue(suite: \"InstallationValueCollection\", key: \"token\")");
    }
}

}  // namespace
