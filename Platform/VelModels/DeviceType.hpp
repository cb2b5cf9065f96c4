#pragma once

namespace velmodels {

// The kinds of device a user's apps run on, in the order the backend's device
// pictures are listed.
enum class DeviceType {
    iPhone,
    iPad,
    mac,
    macCatalyst,
    vision,
    unknown,
};

}  // namespace velmodels
