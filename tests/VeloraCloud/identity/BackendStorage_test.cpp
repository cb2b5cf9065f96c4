// Device-type picture links and avatar uploads, against the local backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "DevClient.hpp"
#include "Foundation/UUID.hpp"
#include "IdentityTestSupport.hpp"
#include "ImageFixtures.hpp"
#include "Supabase/Jwt.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/BackendStorage.hpp"
#include "VeloraCloud/identity/ImageCacheLoader.hpp"
#include "support/LogCapture.hpp"

namespace {

namespace S = velmodels::String;
using velmodels::DeviceType;

const std::vector<std::uint8_t>& kPng = imagetest::kRedBluePng;

// Signs a user in before each test, and members are built in declaration order first, so the
// backend and client already exist when the constructor body runs. The sign-in result is kept
// because tests need the user's id and access token.
class BackendStorageTest : public identitytest::SlotsFixture {
protected:
    BackendStorageTest() { session = dev.client->auth().signInAnonymously(); }

    // Declared before dev, which is built from it, and therefore destroyed after it.
    vctest::DevBackend backend;
    identitytest::DevClient dev{backend};
    supabase::Session session;

    // Filters the backend's whole object list by bucket, so uploads to another bucket cannot
    // disturb a count. No match gives an empty array, not null.
    nlohmann::json objectsIn(const std::string& bucket) {
        nlohmann::json matching = nlohmann::json::array();
        for (const auto& object : backend.objects()) {
            if (object["bucket"] == bucket) matching.push_back(object);
        }
        return matching;
    }
};

// Two types can share a picture: mac and macCatalyst both map to mac.png, and vision has none of
// its own and falls back to unknown.png.
TEST_F(BackendStorageTest, DeviceTypePicturePaths) {
    struct Case {
        DeviceType type;
        std::string path;
    };
    for (const auto& c : {Case{DeviceType::iPhone, "assets/device/iphone.png"},
                          Case{DeviceType::iPad, "assets/device/ipad.png"},
                          Case{DeviceType::mac, "assets/device/mac.png"},
                          Case{DeviceType::macCatalyst, "assets/device/mac.png"},
                          Case{DeviceType::vision, "assets/device/unknown.png"},
                          Case{DeviceType::unknown, "assets/device/unknown.png"}}) {
        EXPECT_EQ(vc::deviceTypeImagePath(c.type), c.path);
    }
}

TEST_F(BackendStorageTest, DeviceTypePictureLinksAreSignedForAnHourAndServeThePicture) {
    // Four uploads are enough for the five types below, because macCatalyst reuses mac.png and
    // vision reuses unknown.png.
    for (const char* name : {"iphone", "ipad", "mac", "unknown"}) {
        dev.client->storage().from("vel-server").upload(std::string("assets/device/") + name + ".png", kPng);
    }
    for (auto type : {DeviceType::iPhone, DeviceType::iPad, DeviceType::mac, DeviceType::macCatalyst,
                      DeviceType::vision}) {
        SCOPED_TRACE(vc::deviceTypeImagePath(type));
        auto url = vc::nativeGetDeviceTypeImageURL(dev.client, type);
        ASSERT_TRUE(url);
        auto parsed = foundation::URL::parse(*url);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->path().ends_with("/vel-server/" + vc::deviceTypeImagePath(type))) << parsed->path();
        auto claims = supabase::jwt::decodePayload(*parsed->queryValue("token"));
        ASSERT_TRUE(claims);
        // Both times come from the token itself, so the lifetime check does not depend on when the
        // test runs.
        EXPECT_EQ((*claims)["exp"].get<std::int64_t>() - (*claims)["iat"].get<std::int64_t>(), 3600);

        // The loader is handed nothing but the link, so getting the same bytes back shows that the
        // link alone opens the object.
        vc::ImageCacheLoader loader;
        EXPECT_EQ(loader.loadImage(*parsed).data(), kPng);
    }
    EXPECT_TRUE(recorder.events().empty());
}

// No picture is uploaded in this test. The failure comes back as an empty optional rather than an
// exception, with one event and one error record.
TEST_F(BackendStorageTest, AMissingPictureIsLoggedReportedAndGivesNoLink) {
    vctest::LogCapture log;
    EXPECT_FALSE(vc::nativeGetDeviceTypeImageURL(dev.client, DeviceType::iPad));
    auto events = recorder.events();
    // A fatal assertion, since the next lines index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, S::supabaseGetDeviceTypeURL);
    ASSERT_TRUE(events[0].parameters && events[0].parameters->contains(S::error));
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "SupabaseClient+getDeviceTypeImageURL");
    EXPECT_EQ(records[0].level, vccommon::LogLevel::Kind::error);
}

TEST_F(BackendStorageTest, AvatarGoesToTheUsersPathAsPngAndReplacesTheEarlierOne) {
    vctest::LogCapture log;
    vc::uploadCustomAvatar(dev.client, kPng);
    // One byte longer than the first avatar, so the stored size tells which upload survived.
    std::vector<std::uint8_t> second = kPng;
    second.push_back(0);
    vc::uploadCustomAvatar(dev.client, second);

    auto objects = objectsIn("user-storage");
    // Two uploads leave one object, so the second overwrote the first instead of being refused or
    // stored beside it.
    ASSERT_EQ(objects.size(), 1u);
    // The object path uses the lowercase form of the user's id, whatever case the session holds.
    std::string lowerId = foundation::UUID::parse(session.user.id)->lowercasedString();
    EXPECT_EQ(objects[0]["path"], lowerId + "/avatar");
    EXPECT_EQ(objects[0]["content_type"], "image/png");
    EXPECT_EQ(objects[0]["cache_control"], "max-age=3600");
    EXPECT_EQ(objects[0]["size"], second.size());
    EXPECT_TRUE(log.hasMessage("uploading custom avatar..."));
    EXPECT_TRUE(log.hasMessage("uploaded avatar image successfully."));
}

TEST_F(BackendStorageTest, AvatarWithoutAUserSendsNothing) {
    // A second client on the same backend that never signs in; the fixture only signed in its own.
    identitytest::DevClient signedOut(backend);
    // Cleared after the client is built, so the fixture's sign-in and any setup traffic do not
    // count as requests of the upload.
    backend.clearRequestLog();
    try {
        vc::uploadCustomAvatar(signedOut.client, kPng);
        ADD_FAILURE() << "expected noCurrentUser";
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error.kind(), vc::InternalError::Kind::noCurrentUser);
    }
    // An empty log shows that the missing user is noticed before a request goes out.
    EXPECT_TRUE(backend.requestLog().empty());
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(BackendStorageTest, AvatarOfflineStillReachesStorageAndItsRefusalIsReportedAndThrown) {
    network->setOnline(false);
    // The injected 500 gives the upload a storage error to report even though the network is
    // marked offline.
    backend.injectFault("POST", "/storage/v1/object/user-storage", 500, "", 1);
    vctest::LogCapture log;
    EXPECT_ANY_THROW(vc::uploadCustomAvatar(dev.client, kPng));
    auto events = recorder.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, S::supabaseUploadCustomAvatar);
    auto records = log.records();
    bool logged = std::any_of(records.begin(), records.end(), [](const auto& record) {
        // The message is optional, so it is tested before its text is read.
        return record.message && record.message->starts_with("Failed to upload avatar image: error = ");
    });
    EXPECT_TRUE(logged);
    // The failure text may carry request details, so each captured line is searched for the
    // session's access token.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(session.accessToken), std::string::npos) << line;
    }
}

}  // namespace
