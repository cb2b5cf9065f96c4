/*
 * Builds a backend client and its auth-state listener as one object and hands out a pointer to the
 * client alone. Both setup overloads end in the same allocation, the shorter one filling in the
 * framework's options first.
 */
#include "VeloraCloud/identity/SupabaseClientSetup.hpp"

#include "VeloraCloud/identity/AuthStateListener.hpp"

namespace vc {

namespace {

// One allocation for the client and its listener: the listener is destroyed
// (stopped and joined) before the client it listens to.
struct ListenedClient {
    // The listener's callback captures this, so the object must stay at the address where it was
    // built; make_shared constructs it in place.
    ListenedClient(const std::string& url, const std::string& key, supabase::SupabaseClientOptions options)
        : client(url, key, std::move(options)),
          listener(client.auth().authStateChanges(), [this] { return client.auth().currentSession(); }) {}

    // Declared before the listener because members are built in this order: the listener's
    // constructor already uses the client.
    supabase::SupabaseClient client;
    AuthStateListener listener;
};

}  // namespace

supabase::SupabaseClientOptions SupabaseClientSetup::clientOptions() {
    supabase::SupabaseClientOptions options;
    options.db.schema = "vel_user_core";
    options.realtime.protocolVersion = supabase::RealtimeProtocolVersion::v2;
    return options;
}

std::shared_ptr<supabase::SupabaseClient> SupabaseClientSetup::setup(const std::string& supabaseBaseURL,
                                                                     const std::string& supabaseKey) {
    return setup(supabaseBaseURL, supabaseKey, clientOptions());
}

std::shared_ptr<supabase::SupabaseClient> SupabaseClientSetup::setup(const std::string& supabaseBaseURL,
                                                                     const std::string& supabaseKey,
                                                                     supabase::SupabaseClientOptions options) {
    auto listened = std::make_shared<ListenedClient>(supabaseBaseURL, supabaseKey, std::move(options));
    // Aliasing pointer: it points at the client but shares ownership of the whole ListenedClient,
    // so releasing the last copy also ends the listener.
    return std::shared_ptr<supabase::SupabaseClient>(listened, &listened->client);
}

}  // namespace vc
