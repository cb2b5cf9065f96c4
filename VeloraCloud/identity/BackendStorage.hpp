#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Supabase/SupabaseClient.hpp"
#include "VelModels/DeviceType.hpp"

namespace vc {

// "assets/device/<name>.png", the picture of a kind of device in the
// "vel-server" bucket.
std::string deviceTypeImagePath(velmodels::DeviceType deviceType);

// A link to the device type's picture, valid for an hour; none without a
// client, while offline, or when storage refuses (each reported). Never throws.
std::optional<std::string> nativeGetDeviceTypeImageURL(const std::shared_ptr<supabase::SupabaseClient>& client,
                                                       velmodels::DeviceType deviceType);

// Stores `data` as the signed-in user's PNG avatar at "<user id>/avatar" in
// the "user-storage" bucket, replacing any earlier one. Throws
// InternalError::noClient, InternalError::noCurrentUser (nothing is sent), or
// the storage's error unchanged (logged and reported). Not gated on the
// online flag: the upload itself says whether it got through.
void uploadCustomAvatar(const std::shared_ptr<supabase::SupabaseClient>& client,
                        std::span<const std::uint8_t> data);

}  // namespace vc
