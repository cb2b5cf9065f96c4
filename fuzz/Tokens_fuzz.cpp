// Access tokens and sessions as the server (or a stored session) hands them
// over: the JWT payload readers, the session decoder, and setSession's reading
// of "exp" through a client on a fake transport.
#include <memory>

#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "Supabase/Base64URL.hpp"
#include "Supabase/DecodingError.hpp"
#include "Supabase/Jwt.hpp"
#include "Supabase/Session.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/JWTDecoder.hpp"
#include "support/FakeHttpTransport.hpp"

namespace {

// A fixed clock, so that an input gives the same expiry decisions on each run and a crash can be
// replayed.
constexpr std::int64_t kNow = 1'700'000'000;

nlohmann::json user() {
    return {{"id", "0b3e4c52-6f0e-4c1e-9a57-0d8f1a2b3c4d"}, {"aud", "authenticated"}, {"is_anonymous", true}};
}

// One client serves the whole run. Its requests go to the fake transport, whose canned answers
// cover the user and token endpoints. Both statics are heap objects that are never freed, so no
// destructor runs at exit while something may still use them.
supabase::SupabaseClient& client() {
    static auto* transport = [] {
        auto* fake = new std::shared_ptr<vctest::FakeHttpTransport>(std::make_shared<vctest::FakeHttpTransport>());
        (*fake)->respond("GET", "/auth/v1/user", 200, user());
        (*fake)->respond("POST", "/auth/v1/token", 200,
                         {{"access_token", "a.b.c"}, {"refresh_token", "r2"}, {"expires_in", 3600}, {"user", user()}});
        return fake;
    }();
    static auto* instance = [] {
        supabase::SupabaseClientOptions options;
        options.global.transport = *transport;
        options.auth.now = [] { return kNow; };
        return new supabase::SupabaseClient("http://127.0.0.1:1", "anon-key", options);
    }();
    return *instance;
}

// Nothing is caught here: a reader has to report a malformed token through its return value, and
// an exception would end the run. An expiry that was found is also converted back to seconds,
// which takes extreme values through the date type.
void readClaims(const std::string& token) {
    (void)supabase::jwt::decodePayload(token);
    (void)vccore::JWTDecoder::decodeJWT(token);
    if (auto expiry = vccore::expiresAt(token)) {
        (void)expiry->secondsSince1970();
    }
    (void)vccore::jwtUserId(token);
    (void)vccore::jwtSessionId(token);
    (void)vccore::jwtIsAnonymous(token);
    (void)vccore::isJwtValidForReconnect(token, foundation::Date::fromSecondsSince1970(kNow));
}

}  // namespace

// Uses the input in three roles: as a raw token, as the JSON of a session or user, and as the
// claims inside a well-formed token.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(vcfuzz::text(data, size));
    readClaims(input);

    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    auto json = nlohmann::json::parse(input, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    // The session and the user are decoded in separate blocks, so a rejected session does not keep
    // the user decoder from running. Expiry is asked at 1,700,000,000 and at its negative, to take
    // the arithmetic through both signs.
    try {
        auto session = supabase::decodeSession(json, kNow);
        (void)session.isExpired(kNow, 30);
        (void)session.isExpired(-kNow, 30);
    } catch (const supabase::DecodingError&) {
    }
    try {
        (void)supabase::decodeUser(json);
    } catch (const supabase::DecodingError&) {
    }

    // The same JSON as the claims of an access token.
    const std::string token = supabase::base64url::encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
                              supabase::base64url::encode(json.dump()) + ".c2ln";
    // Here the token has three parts with valid base64url, so the readers get past the framing to
    // the claims themselves.
    readClaims(token);
    // Refusing the token with either of these two errors is fine; a session that does come back
    // must carry an access token.
    try {
        auto session = client().auth().setSession(token, "r");
        vcfuzz::check(!session.accessToken.empty(), "setSession gave a session without an access token");
    } catch (const supabase::AuthError&) {
    } catch (const supabase::DecodingError&) {
    }
    return 0;
}
