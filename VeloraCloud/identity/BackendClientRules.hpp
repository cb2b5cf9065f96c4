#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/Error.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"

// The rules every backend operation of the framework applies before it
// touches the client: what happens without a client and while offline.
namespace vc::backend {

// Carried by the level of every "No supabaseClient" line; never thrown.
class ClientExtensionError : public foundation::Error {
public:
    std::string description() const override { return "noSelf"; }
};

// Logs "No supabaseClient" at the error level under `classPrefix` and
// `methodName`, reports the no-client event and throws InternalError::noClient
// when `client` is empty; otherwise returns it.
supabase::SupabaseClient& requireClient(const std::shared_ptr<supabase::SupabaseClient>& client,
                                        std::string_view classPrefix, std::string_view methodName);
// The "No supabaseClient" line and the no-client event, without the throw.
void reportNoClient(std::string_view classPrefix, std::string_view methodName);

// The online flag of the network observer in its slot now. Without an
// observer nothing says the device is offline, so it counts as online.
bool isOnline();
// Reports `offlineEvent` and throws InternalError::noInternetConnection while
// offline; nothing is logged.
void requireOnline(const std::string& offlineEvent);

// Hands an event to the trackError slot's sink, if it holds one.
void reportError(const std::string& eventName, const vccommon::EventParameters& parameters = std::nullopt);
// {"error": the error's localized description}, the parameters of most failure events.
nlohmann::json errorParameters(const std::exception_ptr& error);

// The client's clock, in seconds since 1970: the one its auth options
// inject, else the system clock.
std::int64_t secondsNow(const supabase::SupabaseClient& client);

}  // namespace vc::backend
