/*
 * Runs the storage routes from upload through signing to download, and checks who may write or
 * sign in a folder, when an object may be overwritten and how refusals look. The fixture gives
 * each test a backend with one signed-up user, and its helpers send requests without an API key,
 * so the bearer token decides who is calling. A signed URL carries its own token, so downloads use
 * a client with no headers at all. What the store really kept is read back through
 * backend.objects().
 */
#include "BackendClient.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace vctest::backend;
using nlohmann::json;
using vctest::DevBackend;

class DevBackendStorage : public ::testing::Test {
protected:
    // Any method other than PUT is sent as POST. The content type is fixed, and the round trip
    // test expects it back on download. Headers may be empty, which is how an upload without a
    // caller is tested.
    httplib::Result upload(const std::string& method, const std::string& path, const std::string& bytes,
                           httplib::Headers headers) {
        auto c = client(backend, false);
        return method == "PUT" ? c.Put("/storage/v1/object/" + path, headers, bytes, "image/png")
                               : c.Post("/storage/v1/object/" + path, headers, bytes, "image/png");
    }

    // The request is passed on unchecked, so a test can send an expiresIn that the route must
    // refuse.
    httplib::Result sign(const std::string& path, const json& request, const std::string& token) {
        auto c = client(backend, false);
        return c.Post("/storage/v1/object/sign/" + path, bearer(token), request.dump(), "application/json");
    }

    // The HTTP status is 400 for every storage refusal, and the real code is the string in
    // statusCode. A failed ASSERT leaves this helper but not the test that called it.
    static void expectStorageError(const httplib::Result& result, const std::string& statusCode,
                                   const std::string& error) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        auto b = body(result);
        EXPECT_EQ(b["statusCode"], statusCode) << result->body;
        EXPECT_EQ(b["error"], error) << result->body;
        EXPECT_TRUE(b["message"].is_string());
        EXPECT_TRUE(b["code"].is_string());
    }

    // The order of these members matters: they are initialised as declared, so the backend must be
    // running before the sign-up, and the session must exist before its token is read.
    DevBackend backend;
    json session = signUp(backend);
    std::string token = session["access_token"];
};

TEST_F(DevBackendStorage, UploadSignAndFetchRoundTripBytesAndHeaders) {
    // Every byte value once, including zero and bytes that are not valid UTF-8, so any text
    // handling or cut at a zero byte on the way would show.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::string path = "user-storage/" + session["user"]["id"].get<std::string>() + "/avatar";
    auto headers = bearer(token);
    headers.emplace("Cache-Control", "max-age=3600");
    headers.emplace("x-upsert", "true");
    auto uploaded = upload("POST", path, bytes, headers);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    EXPECT_EQ(body(uploaded)["Key"], path);
    EXPECT_TRUE(body(uploaded)["Id"].is_string());

    auto signedUrl = sign(path, {{"expiresIn", 3600}}, token);
    ASSERT_EQ(signedUrl->status, 200) << signedUrl->body;
    std::string relative = body(signedUrl)["signedURL"];
    // The returned URL starts below /storage/v1, so the prefix is added before fetching. rfind
    // with position 0 tests that the string starts with this text.
    ASSERT_EQ(relative.rfind("/object/sign/" + path + "?token=", 0), 0u) << relative;

    // No API key and no bearer token: the token in the URL is the only credential.
    httplib::Client bare(backend.url());
    auto fetched = bare.Get("/storage/v1" + relative);
    ASSERT_EQ(fetched->status, 200) << fetched->body;
    EXPECT_EQ(fetched->body, bytes);
    EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(fetched->get_header_value("Cache-Control"), "max-age=3600");
    EXPECT_FALSE(fetched->get_header_value("ETag").empty());

    auto download = bare.Get("/storage/v1" + relative + "&download=me.png");
    EXPECT_EQ(download->get_header_value("Content-Disposition"), "attachment; filename=\"me.png\"");

    auto objects = backend.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["cache_control"], "max-age=3600");
    EXPECT_EQ(objects[0]["size"], 256);
    EXPECT_EQ(objects[0]["owner"], session["user"]["id"]);
}

TEST_F(DevBackendStorage, AUsersFolderIsTheirsAlone) {
    const std::string alice = session["user"]["id"];
    auto other = signUp(backend);
    const std::string bobToken = other["access_token"];
    const std::string avatar = "user-storage/" + alice + "/avatar";
    // The same upload as with a plain bearer token, plus the header that lets a POST overwrite.
    auto upserting = [](const std::string& t) {
        auto headers = bearer(t);
        headers.emplace("x-upsert", "true");
        return headers;
    };
    ASSERT_EQ(upload("POST", avatar, "alice's", bearer(token))->status, 200);

    struct Case {
        std::string name;
        std::function<httplib::Result()> request;
    };
    // The last case names an object that does not exist and still expects 403 instead of 404, so
    // ownership is checked before existence and the answer does not tell the caller which objects
    // are there.
    const Case refused[] = {
        {"sign", [&] { return sign(avatar, {{"expiresIn", 60}}, bobToken); }},
        {"overwrite with PUT", [&] { return upload("PUT", avatar, "bob's", bearer(bobToken)); }},
        {"overwrite with x-upsert", [&] { return upload("POST", avatar, "bob's", upserting(bobToken)); }},
        {"create in the folder", [&] { return upload("POST", "user-storage/" + alice + "/new", "x", bearer(bobToken)); }},
        {"sign a missing object", [&] { return sign("user-storage/" + alice + "/none", {{"expiresIn", 60}}, bobToken); }},
    };
    for (const auto& tc : refused) {
        SCOPED_TRACE(tc.name);
        expectStorageError(tc.request(), "403", "Unauthorized");
    }
    // Still one object, so the attempt to create a new one in the folder stored nothing.
    auto objects = backend.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["owner"], alice);

    // The same actions with the owner's token succeed, which shows the refusals above depend on
    // the caller.
    EXPECT_EQ(upload("PUT", avatar, "alice's again", bearer(token))->status, 200);
    EXPECT_EQ(sign(avatar, {{"expiresIn", 60}}, token)->status, 200);
    // Folders not named by a user id stay open to every signed-in caller.
    EXPECT_EQ(upload("POST", "vel-server/shared/a.png", "x", bearer(token))->status, 200);
    EXPECT_EQ(sign("vel-server/shared/a.png", {{"expiresIn", 60}}, bobToken)->status, 200);
    EXPECT_EQ(upload("POST", "user-storage/" + other["user"]["id"].get<std::string>() + "/avatar", "bob's",
                     bearer(bobToken))
                  ->status,
              200);
}

TEST_F(DevBackendStorage, OverwritingNeedsUpsertOrPut) {
    ASSERT_EQ(upload("POST", "vel-server/assets/a.png", "one", bearer(token))->status, 200);
    expectStorageError(upload("POST", "vel-server/assets/a.png", "two", bearer(token)), "409", "Duplicate");

    auto headers = bearer(token);
    headers.emplace("x-upsert", "true");
    EXPECT_EQ(upload("POST", "vel-server/assets/a.png", "three", headers)->status, 200);
    EXPECT_EQ(upload("PUT", "vel-server/assets/a.png", "four", bearer(token))->status, 200);
    auto objects = backend.objects();
    ASSERT_EQ(objects.size(), 1u);
    // Size 4 is the length of "four", the last write; "three" would have given 5. The uploads sent
    // no Cache-Control, so the default is stored.
    EXPECT_EQ(objects[0]["size"], 4);
    EXPECT_EQ(objects[0]["cache_control"], "no-cache");
}

TEST_F(DevBackendStorage, RefusalsUseTheStorageShape) {
    ASSERT_EQ(upload("POST", "vel-server/x.png", "x", bearer(token))->status, 200);
    auto signedUrl = body(sign("vel-server/x.png", {{"expiresIn", 60}}, token))["signedURL"].get<std::string>();
    // The 6 skips the text "token=" itself.
    auto signedToken = signedUrl.substr(signedUrl.find("token=") + 6);
    // This object must exist, so that using the other object's token on it fails for the token and
    // not for a missing object.
    ASSERT_EQ(upload("POST", "vel-server/y.png", "y", bearer(token))->status, 200);

    // No token, the anon key as token and text that is no JWT all get the same answer: none of
    // them names a user.
    expectStorageError(upload("POST", "vel-server/z.png", "z", {}), "403", "Unauthorized");
    expectStorageError(upload("POST", "vel-server/z.png", "z", bearer(backend.anonKey())), "403", "Unauthorized");
    expectStorageError(upload("POST", "vel-server/z.png", "z", bearer("not.a.jwt")), "403", "Unauthorized");
    expectStorageError(upload("POST", "vel-server/../z.png", "z", bearer(token)), "400", "Invalid Input");
    expectStorageError(sign("vel-server/missing.png", {{"expiresIn", 60}}, token), "404", "not_found");
    expectStorageError(sign("vel-server/x.png", {{"expiresIn", 0}}, token), "400", "Bad Request");

    httplib::Client bare(backend.url());
    // A genuine token used on another path is InvalidSignature, while a token that is altered,
    // missing or expired is InvalidJWT.
    expectStorageError(bare.Get("/storage/v1/object/sign/vel-server/y.png?token=" + signedToken), "400",
                       "InvalidSignature");
    expectStorageError(bare.Get("/storage/v1/object/sign/vel-server/x.png?token=" + signedToken + "x"), "400",
                       "InvalidJWT");
    expectStorageError(bare.Get("/storage/v1/object/sign/vel-server/x.png"), "400", "InvalidJWT");
    // One second past the 60 second lifetime. The backend's own clock is moved, so the test does
    // not sleep, and it comes last because it ages the user's tokens too.
    backend.advanceClock(61);
    expectStorageError(bare.Get("/storage/v1/object/sign/vel-server/x.png?token=" + signedToken), "400",
                       "InvalidJWT");
}

}  // namespace
