#include "DeviceServices/UIDevice.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>

namespace deviceservices {

namespace {

constexpr char unknown[] = "unknown";

std::string systemName() {
    struct utsname names {};
    if (::uname(&names) != 0 || names.sysname[0] == '\0') {
        return unknown;
    }
    return names.sysname;
}

std::string hostName() {
    // One byte more than the longest name the kernel keeps, so the text is
    // always terminated.
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') {
        return unknown;
    }
    return buffer.data();
}

}  // namespace

UIDevice& UIDevice::current() {
    static UIDevice* device = new UIDevice();
    return *device;
}

UIDevice::UIDevice()
    : identifierForVendor([] { return std::optional<foundation::UUID>(); }), model(systemName), name(hostName) {}

void UIDevice::reset() {
    identifierForVendor.reset();
    model.reset();
    name.reset();
}

}  // namespace deviceservices
