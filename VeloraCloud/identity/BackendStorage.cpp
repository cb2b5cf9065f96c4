/*
 * Reads device pictures from and writes avatars to the backend's storage. The two operations treat
 * failure differently: the picture link is optional, so each failure becomes an empty result,
 * while the avatar upload throws so that its caller learns the data was not stored. Both log and
 * report storage errors under their own class prefix and event name.
 */
#include "VeloraCloud/identity/BackendStorage.hpp"

#include "Foundation/UUID.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

// In seconds, the unit createSignedURL takes.
constexpr int kSignedURLSeconds = 3600;

std::string_view deviceTypeImageName(velmodels::DeviceType deviceType) {
    switch (deviceType) {
        case velmodels::DeviceType::iPhone:
            return "iphone";
        case velmodels::DeviceType::iPad:
            return "ipad";
        case velmodels::DeviceType::mac:
        // Catalyst apps run on a Mac, so both kinds share one picture.
        case velmodels::DeviceType::macCatalyst:
            return "mac";
        // A device type without a picture of its own still gets a valid path,
        // assets/device/unknown.png.
        default:
            return "unknown";
    }
}

}  // namespace

// For example, iPad gives assets/device/ipad.png. The names must match the objects in the bucket,
// so changing one here needs the same change there.
std::string deviceTypeImagePath(velmodels::DeviceType deviceType) {
    return "assets/device/" + std::string(deviceTypeImageName(deviceType)) + ".png";
}

std::optional<std::string> nativeGetDeviceTypeImageURL(const std::shared_ptr<supabase::SupabaseClient>& client,
                                                       velmodels::DeviceType deviceType) {
    constexpr char classPrefix[] = "SupabaseClient+getDeviceTypeImageURL";
    constexpr char methodName[] = "nativeGetDeviceTypeImageURL(deviceType:)";
    // Uses reportNoClient rather than requireClient, which would throw and break the promise of an
    // empty result.
    if (!client) {
        backend::reportNoClient(classPrefix, methodName);
        return std::nullopt;
    }
    // Checked before the request, so being offline is reported as its own event and not as a
    // storage failure.
    if (!backend::isOnline()) {
        backend::reportError(velmodels::String::noInternetConnImageSignedURL);
        return std::nullopt;
    }
    // Covers building the path and the request alike; whatever is thrown is logged, reported and
    // turned into nullopt.
    try {
        return client->storage().from("vel-server").createSignedURL(deviceTypeImagePath(deviceType),
                                                                    kSignedURLSeconds);
    } catch (...) {
        auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName, vccommon::String::error(error),
                                                vccommon::LogLevel::error(error));
        backend::reportError(velmodels::String::supabaseGetDeviceTypeURL, backend::errorParameters(error));
        return std::nullopt;
    }
}

void uploadCustomAvatar(const std::shared_ptr<supabase::SupabaseClient>& client,
                        std::span<const std::uint8_t> data) {
    constexpr char classPrefix[] = "SupabaseClient+uploadCustomAvatar";
    constexpr char methodName[] = "uploadCustomAvatar(data:)";
    // Throws before anything else is touched, so the client can be dereferenced freely below.
    auto& backendClient = backend::requireClient(client, classPrefix, methodName);
    auto user = backendClient.auth().currentUser();
    // The path is built from the user's identifier, so only a real UUID may
    // name the folder.
    auto userId = user ? foundation::UUID::parse(user->id) : std::nullopt;
    // Covers both no signed-in user and an identifier that doesn't parse.
    if (!userId) {
        throw InternalError::noCurrentUser();
    }
    vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName, "uploading custom avatar...",
                                            vccommon::LogLevel::info());
    supabase::FileOptions options;
    options.cacheControl = "3600";
    options.contentType = "image/png";
    // The path is the same for each upload by a user, so without upsert a second avatar would
    // collide with the first.
    options.upsert = true;
    try {
        // Lower case gives one spelling of the folder, so an identifier that arrives in upper case
        // still leads to the same avatar.
        client->storage().from("user-storage").upload(userId->lowercasedString() + "/avatar", data, options);
    } catch (...) {
        auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName,
                                                "Failed to upload avatar image: error = " + foundation::describe(error),
                                                vccommon::LogLevel::error(error));
        backend::reportError(velmodels::String::supabaseUploadCustomAvatar, backend::errorParameters(error));
        // Rethrows the exception in flight with its own type, so callers can still tell the
        // failures apart.
        throw;
    }
    vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName, "uploaded avatar image successfully.",
                                            vccommon::LogLevel::info());
}

}  // namespace vc
