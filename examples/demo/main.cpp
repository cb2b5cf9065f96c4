// The demo host: signs this installation in anonymously against a backend and
// shows what the backend issued. Run it through scripts/demo.sh, which starts
// the bundled local backend and passes its address and key.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Error.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/JWTDecoder.hpp"

namespace {

void step(const std::string& title) { std::cout << "\n== " << title << "\n"; }

// Claims worth showing; the token itself is a secret and never printed.
nlohmann::json visibleClaims(const nlohmann::json& claims) {
    nlohmann::json shown = nlohmann::json::object();
    for (const char* name : {"sub", "session_id", "is_anonymous", "role", "aud", "exp", "user_metadata"}) {
        if (claims.contains(name)) {
            shown[name] = claims[name];
        }
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velora-demo BACKEND_URL   (the key comes from VELORA_SUPABASE_KEY)\n";
        return 2;
    }
    try {
        supabase::SupabaseClient client(argv[1], vccore::Constants::supabaseKey());

        step("Anonymous sign-in: the backend creates a user for this installation");
        auto session = client.auth().signInAnonymously(
            nlohmann::json{{"device_id", "demo-device"}, {"platform", "linux"}, {"device_language", "en"}});
        std::cout << "user id:      " << session.user.id << "\n"
                  << "anonymous:    " << std::boolalpha << session.user.isAnonymous << "\n"
                  << "metadata:     " << session.user.userMetadata.dump() << "\n";

        step("Access-token claims (read locally, token not shown)");
        auto claims = vccore::JWTDecoder::decodeJWT(session.accessToken);
        if (!claims) {
            std::cerr << "demo: the access token has no readable claims\n";
            return 1;
        }
        std::cout << visibleClaims(*claims).dump(2) << "\n";

        step("Refresh: the session is renewed with a rotated refresh token");
        auto refreshed = client.auth().refreshSession(session.refreshToken);
        std::cout << "same user:    " << (refreshed.user.id == session.user.id) << "\n"
                  << "rotated:      " << (refreshed.refreshToken != session.refreshToken) << "\n"
                  << "expires in:   " << refreshed.expiresIn << " s\n";
        if (refreshed.user.id != session.user.id) {
            std::cerr << "demo: the refreshed session belongs to another user\n";
            return 1;
        }
    } catch (const foundation::Error& error) {
        std::cerr << "demo failed: " << error.description() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "demo failed: " << error.what() << "\n";
        return 1;
    }
    std::cout << "\ndemo: all steps succeeded\n";
    return 0;
}
