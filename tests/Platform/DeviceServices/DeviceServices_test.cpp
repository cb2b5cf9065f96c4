// The device facts: system values, and values a host or test sets.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DeviceServices/Locale.hpp"
#include "DeviceServices/UIDevice.hpp"

namespace {

using deviceservices::Locale;

// The region is the part after the underscore, cut at '.' or '@' and upper-cased, so "en_us" gives
// "US". Two letters or three digits count as a region; "USA", "1A" and an empty part give nullopt.
TEST(Locale, RegionOfALocaleName) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"de_CH.UTF-8", "CH"}, {"en_us", "US"},       {"sr_RS@latin", "RS"}, {"es_419.UTF-8", "419"},
        {"C", std::nullopt},   {"POSIX", std::nullopt}, {"de", std::nullopt}, {"de_", std::nullopt},
        {"en_USA", std::nullopt}, {"de_1A", std::nullopt}, {"C.UTF-8", std::nullopt},
    };
    for (const auto& [name, region] : cases) {
        EXPECT_EQ(Locale::regionOf(name), region) << name;
    }
}

TEST(UIDevice, ReadsTheSystemUntilAValueIsSet) {
    auto& device = deviceservices::UIDevice::current();
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero-filled array stays terminated even
    // when the host name fills it.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(device.name.get(), host[0] != '\0' ? std::string(host) : "unknown");
    EXPECT_EQ(device.model.get(), names.sysname);
    EXPECT_EQ(device.identifierForVendor.get(), std::nullopt);

    device.name.set("Lab iPhone");
    EXPECT_EQ(device.name.get(), "Lab iPhone");
    // The device object is shared by the whole process, so the set name must be dropped again; the
    // next read then falls back to the host name.
    device.reset();
    EXPECT_EQ(device.name.get(), host[0] != '\0' ? std::string(host) : "unknown");
}

}  // namespace
