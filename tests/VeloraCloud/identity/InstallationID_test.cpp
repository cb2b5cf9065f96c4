// The installation identifier in the encrypted local store.
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "support/TempDir.hpp"

namespace {

using vc::InstallationID;

class InstallationIDTest : public ::testing::Test {
protected:
    // The identifier's store outlives a single test, so it is dropped on both sides. `roots` is
    // already built when this runs and still exists when the destructor body runs.
    InstallationIDTest() { InstallationID::resetStoreForTesting(); }
    ~InstallationIDTest() override { InstallationID::resetStoreForTesting(); }

    // The same store the identifier lives in, opened separately.
    static vellocalstorage::VelLocalStorage sameStore() {
        // Key, IV and name must match those `InstallationID` uses, or the tests would look at a
        // different store.
        return vellocalstorage::VelLocalStorage(vccore::Constants::velLocalStorageKey(),
                                                vccore::Constants::velLocalStorageIV(), {"installationID"});
    }

    vctest::ScopedFileRoots roots;
};

TEST_F(InstallationIDTest, CreatedOnceThenReadBack) {
    EXPECT_FALSE(InstallationID::debug_getExistingInstallationID());
    // Asked twice because a lookup that created an identifier would return it the second time.
    EXPECT_FALSE(InstallationID::debug_getExistingInstallationID());

    auto first = InstallationID::getInstallationID();
    ASSERT_TRUE(first);
    EXPECT_EQ(InstallationID::getInstallationID(), first);
    EXPECT_EQ(InstallationID::debug_getExistingInstallationID(), first);

    // A fresh process (a fresh store) reads the same identifier.
    InstallationID::resetStoreForTesting();
    EXPECT_EQ(InstallationID::getInstallationID(), first);
}

TEST_F(InstallationIDTest, AStoredTextThatIsNoUUIDIsReplaced) {
    auto store = sameStore();
    store.set(std::string("not-a-uuid"), "installationID");
    EXPECT_FALSE(InstallationID::debug_getExistingInstallationID());

    auto created = InstallationID::getInstallationID();
    ASSERT_TRUE(created);
    // Read through the separately opened store, which shows that the new identifier was saved over
    // the bad text and not just returned.
    EXPECT_EQ(store.object<std::string>("installationID"), created->uuidString());
    EXPECT_EQ(InstallationID::getInstallationID(), created);
}

TEST_F(InstallationIDTest, AnUnreadableStoreGivesNoneAndCreatesNothing) {
    foundation::UserDefaults suite("installationID");
    // Written through plain user defaults, past the encryption, so the store finds a value it
    // cannot open.
    suite.set(nlohmann::json("damaged sealed value"), "installationID");

    EXPECT_FALSE(InstallationID::getInstallationID());
    EXPECT_FALSE(InstallationID::debug_getExistingInstallationID());
    // The damaged value must stay as it was. Text that can be read but is no UUID gets replaced,
    // whereas a value that cannot be read is kept and no new identifier is made.
    EXPECT_EQ(suite.object("installationID"), nlohmann::json("damaged sealed value"));
}

}  // namespace
