// Answers nested deeper than the client reads, over real HTTP: each ends in
// the call's error with a message saying why, never in a stack overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Error.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "support/LoopbackHttpServer.hpp"

namespace {

using supabase::SupabaseClient;

// `levels` arrays inside each other around a string.
std::string nestedArrays(std::size_t levels) {
    return std::string(levels, '[') + "\"x\"" + std::string(levels, ']');
}

// An error body whose "details" holds `levels` arrays, so the whole body
// nests one level more.
std::string errorBody(std::size_t levels) {
    return R"({"code":"XX000","message":"boom","details":)" + nestedArrays(levels) + "}";
}

struct Answer {
    const char* name;
    const char* method;
    const char* path;
    int status;
    std::string body;
    std::function<void(SupabaseClient&)> call;
    // What the thrown error's description must contain.
    std::string expected;
};

void rpcUpsert(SupabaseClient& client) {
    client.rpc("handle_device_installations_upsertion", {{"payload", {{"installation", {{"id", "i-1"}}}}}}).execute();
}
void readDevices(SupabaseClient& client) { client.from("device").select("*").eq("id", "d-1").execute(); }
void signInAnonymously(SupabaseClient& client) { client.auth().signInAnonymously(); }
void uploadAvatar(SupabaseClient& client) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    client.storage().from("user-storage").upload("u-1/avatar", bytes);
}

constexpr std::size_t kHundredThousand = 100'000;

TEST(DeepAnswersTest, AnAnswerNestedTooDeepIsAnErrorSayingSoWhileOneAtTheLimitIsRead) {
    const std::string tooDeepError = "(its body nests deeper than 256 levels and was not read)";
    const std::vector<Answer> answers{
        {"device-upsert RPC error", "POST", "/rest/v1/rpc/handle_device_installations_upsertion", 500,
         errorBody(kHundredThousand), rpcUpsert, "status: 500, code: nil, message: \"HTTP 500 " + tooDeepError},
        {"remote read error", "GET", "/rest/v1/device", 400, errorBody(kHundredThousand), readDevices,
         "status: 400, code: nil, message: \"HTTP 400 " + tooDeepError},
        {"remote read one level past the limit", "GET", "/rest/v1/device", 400, errorBody(256), readDevices,
         "message: \"HTTP 400 " + tooDeepError},
        {"remote read at the limit", "GET", "/rest/v1/device", 400, errorBody(255), readDevices,
         "code: \"XX000\", message: \"boom\", details: \"" + nestedArrays(255)},
        {"device-upsert RPC answer", "POST", "/rest/v1/rpc/handle_device_installations_upsertion", 200,
         nestedArrays(kHundredThousand), rpcUpsert, "DecodingError: REST response nests deeper than 256 levels"},
        {"remote read answer", "GET", "/rest/v1/device", 200, nestedArrays(257), readDevices,
         "DecodingError: REST response nests deeper than 256 levels"},
        {"sign-in error", "POST", "/auth/v1/signup", 422, errorBody(kHundredThousand), signInAnonymously,
         "status: 422, errorCode: \"unexpected_failure\", message: \"HTTP 422 " + tooDeepError},
        {"sign-in answer", "POST", "/auth/v1/signup", 200,
         R"({"access_token":"a","user":)" + nestedArrays(kHundredThousand) + "}", signInAnonymously,
         "DecodingError: auth response nests deeper than 256 levels"},
        {"storage error", "POST", "/storage/v1/object/user-storage/u-1/avatar", 400, errorBody(kHundredThousand),
         uploadAvatar, "status: 400, statusCode: \"400\", error: nil, message: \"HTTP 400 " + tooDeepError},
        {"storage answer", "POST", "/storage/v1/object/user-storage/u-1/avatar", 200,
         R"({"Key":)" + nestedArrays(kHundredThousand) + "}", uploadAvatar,
         "DecodingError: upload response nests deeper than 256 levels"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        vctest::LoopbackHttpServer server;
        auto handler = [&answer](const httplib::Request&, httplib::Response& response) {
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        };
        if (std::string(answer.method) == "GET") {
            server.server().Get(answer.path, handler);
        } else {
            server.server().Post(answer.path, handler);
        }
        server.start();
        SupabaseClient client(server.url(""), "anon-key");
        try {
            answer.call(client);
            ADD_FAILURE() << "the call succeeded";
        } catch (const foundation::Error& error) {
            EXPECT_NE(error.description().find(answer.expected), std::string::npos) << error.description();
        }
    }
}

}  // namespace
