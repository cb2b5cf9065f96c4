#include <gtest/gtest.h>

#include <functional>

#include "ClientTestSupport.hpp"
#include "Foundation/PercentEncoding.hpp"
#include "Supabase/StorageError.hpp"

namespace {

using namespace supabasetest;
using supabase::HttpRequest;
using supabase::HttpResponse;
using vctest::FakeHttpTransport;

TEST(StorageTest, UploadSendsTheBytesWithCacheControlTypeAndUpsert) {
    FakeBackend backend;
    backend.signIn();
    backend.transport->respond("POST", "/storage/v1/object/user-storage/u1/avatar", 200,
                               {{"Id", "obj-1"}, {"Key", "user-storage/u1/avatar"}});
    // The zero byte and 0xFF would expose a body that is cut at a terminator or converted as text.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x00, 0xFF};
    supabase::FileOptions options;
    options.contentType = "image/png";
    options.upsert = true;

    // The leading and the doubled slash are dropped, so "/u1//avatar" is sent, and returned in
    // result.path, as "u1/avatar".
    auto result = backend.client->storage().from("user-storage").upload("/u1//avatar", png, options);

    // Signing in has already recorded traffic, so the upload is the last request and not the
    // first.
    auto sent = backend.transport->requests().back();
    EXPECT_EQ(sent.url, "http://127.0.0.1:54321/storage/v1/object/user-storage/u1/avatar");
    EXPECT_EQ(sent.body, std::string(png.begin(), png.end()));
    EXPECT_EQ(supabase::headerValue(sent.headers, "Content-Type"), "image/png");
    // The test sets no cache time, so 3600 is the default of FileOptions.
    EXPECT_EQ(supabase::headerValue(sent.headers, "cache-control"), "max-age=3600");
    EXPECT_EQ(supabase::headerValue(sent.headers, "x-upsert"), "true");
    EXPECT_EQ(supabase::headerValue(sent.headers, "Authorization"), "Bearer access-1");
    EXPECT_EQ(result.id, "obj-1");
    EXPECT_EQ(result.path, "u1/avatar");
    EXPECT_EQ(result.fullPath, "user-storage/u1/avatar");
}

TEST(StorageTest, UploadDefaultsToOctetStreamWithoutUpsert) {
    FakeBackend backend;
    // The route is matched on the encoded path: the space in "a b.bin" is sent as %20, while the
    // Key in the answer keeps it plain.
    backend.transport->respond("POST", "/storage/v1/object/b/a%20b.bin", 200, {{"Id", "x"}, {"Key", "b/a b.bin"}});
    backend.client->storage().from("b").upload("a b.bin", std::vector<std::uint8_t>{1});
    auto sent = backend.transport->requests().back();
    EXPECT_EQ(supabase::headerValue(sent.headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(supabase::headerValue(sent.headers, "x-upsert"), "false");
}

TEST(StorageTest, SignedURLIsJoinedToTheStorageRoot) {
    FakeBackend backend;
    // The server's signedURL is relative to the storage root, so the client has to put the base
    // URL and /storage/v1 in front of it.
    backend.transport->respond("POST", "/storage/v1/object/sign/vel-server/assets/device/iphone.png", 200,
                               {{"signedURL", "/object/sign/vel-server/assets/device/iphone.png?token=tok.en"}});

    auto url = backend.client->storage().from("vel-server").createSignedURL("assets/device/iphone.png", 3600);
    auto download = backend.client->storage().from("vel-server").createSignedURL("assets/device/iphone.png", 60, "my file.png");

    EXPECT_EQ(url, "http://127.0.0.1:54321/storage/v1/object/sign/vel-server/assets/device/iphone.png?token=tok.en");
    // The signed URL already has a query with its token, so the download name is joined with "&"
    // and its space is encoded.
    EXPECT_EQ(download, url + "&download=my%20file.png");
    EXPECT_EQ(nlohmann::json::parse(backend.transport->requests().at(0).body), (nlohmann::json{{"expiresIn", 3600}}));
}

TEST(StorageTest, DotSegmentsAreRefusedBeforeAnyRequest) {
    FakeBackend backend;
    backend.signIn();
    const std::size_t requestsAfterSignIn = backend.transport->requests().size();
    struct Case {
        std::string bucket;
        std::string path;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"user-storage", "../../../../rest/v1/device", "InvalidKey"},
        {"user-storage", "u1/./avatar", "InvalidKey"},
        {"user-storage", "u1/..", "InvalidKey"},
        {"user-storage", ".", "InvalidKey"},
        {"user-storage", "u1//..//avatar", "InvalidKey"},
        {"..", "rest/v1/device", "InvalidBucketName"},
        {".", "avatar", "InvalidBucketName"},
        {"", "avatar", "InvalidBucketName"},
        {"a/..", "rest/v1/device", "InvalidBucketName"},
        {"user-storage/u2", "avatar", "InvalidBucketName"},
        {"/", "avatar", "InvalidBucketName"},
        {"a%2F..", "avatar", "InvalidBucketName"},
        {"a%2f..", "avatar", "InvalidBucketName"},
        {"%2e%2e", "rest/v1/device", "InvalidBucketName"},
        {"%2E", "avatar", "InvalidBucketName"},
        {"a%252F..", "avatar", "InvalidBucketName"},
        {"%252e%252E", "avatar", "InvalidBucketName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bucket + " " + c.path);
        auto files = backend.client->storage().from(c.bucket);
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { files.upload(c.path, std::vector<std::uint8_t>{1}); },
                 [&] { files.createSignedURL(c.path, 60); }}) {
            try {
                call();
                ADD_FAILURE() << "not refused";
            } catch (const supabase::StorageError& error) {
                EXPECT_EQ(error.httpStatus(), 0);
                EXPECT_EQ(error.error(), c.error);
            }
        }
    }
    EXPECT_EQ(backend.transport->requests().size(), requestsAfterSignIn);
    backend.transport->respond("POST", "/storage/v1/object/b/..a/b../.../a.b", 200, {{"Id", "x"}, {"Key", "k"}});
    EXPECT_NO_THROW(backend.client->storage().from("b").upload("..a/b../.../a.b", std::vector<std::uint8_t>{1}));
    // Names that only look like dot segments or slashes stay usable.
    for (const std::string bucket : {"..a", "a.b", "%2", "a%2Gb", "100%"}) {
        SCOPED_TRACE(bucket);
        const std::string encoded = foundation::percentEncode(bucket, foundation::PercentEncodingSet::pathSegment);
        backend.transport->respond("POST", "/storage/v1/object/" + encoded + "/x", 200, {{"Id", "x"}, {"Key", "k"}});
        EXPECT_NO_THROW(backend.client->storage().from(bucket).upload("x", std::vector<std::uint8_t>{1}));
    }
}

TEST(StorageTest, RefusalsCarryTheLogicalStatusFromTheBody) {
    FakeBackend backend;
    // The HTTP status is 400 in both answers. The finer status, 409 or 404, is text inside the
    // body, so callers have to tell the cases apart by statusCode().
    backend.transport->respond("POST", "/storage/v1/object/b/x", 400,
                               {{"statusCode", "409"}, {"error", "Duplicate"}, {"message", "The resource already exists"}});
    backend.transport->respond("POST", "/storage/v1/object/sign/b/missing", 400,
                               {{"statusCode", "404"}, {"error", "not_found"}, {"message", "Object not found"}});
    try {
        backend.client->storage().from("b").upload("x", std::vector<std::uint8_t>{1});
        FAIL();
    } catch (const supabase::StorageError& error) {
        EXPECT_EQ(error.httpStatus(), 400);
        EXPECT_EQ(error.statusCode(), "409");
        EXPECT_EQ(error.error(), "Duplicate");
        EXPECT_EQ(error.message(), "The resource already exists");
    }
    try {
        backend.client->storage().from("b").createSignedURL("missing", 60);
        FAIL();
    } catch (const supabase::StorageError& error) {
        EXPECT_EQ(error.statusCode(), "404");
    }
}

}  // namespace
