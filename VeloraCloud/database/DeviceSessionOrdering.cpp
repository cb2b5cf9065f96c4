/*
 * Orders devices by their newest session in three passes: sessions are reduced to one date per
 * device, devices are matched against those dates, and the matches are sorted and copied out. With
 * sessions A at 5, B at 9 and A at 7, devices A, B, C come out as B, A; C has no session and is
 * left out.
 */
#include "VeloraCloud/database/DeviceSessionOrdering.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vc {
namespace {

// The smallest representable date, so an undated session still counts as a session but never
// displaces a dated one.
const foundation::Date kDistantPast = foundation::Date::fromMicrosecondsSince1970(std::numeric_limits<std::int64_t>::min());

}  // namespace

std::vector<VelUserCore::Device> filteredByLatestSession(const std::vector<VelUserCore::Device>& devices,
                                                         const std::vector<VelUserCore::DeviceSession>& sessions) {
    std::unordered_map<std::string, foundation::Date> latestByDevice;
    for (const auto& session : sessions) {
        if (!session.deviceId) {
            continue;
        }
        const auto date = session.createdAt.value_or(kDistantPast);
        auto [entry, inserted] = latestByDevice.try_emplace(*session.deviceId, date);
        if (!inserted && date > entry->second) {
            entry->second = date;
        }
    }

    std::vector<std::pair<foundation::Date, const VelUserCore::Device*>> kept;
    std::unordered_set<std::string> taken;
    for (const auto& device : devices) {
        const auto latest = latestByDevice.find(device.id);
        // insert() reports false for an id already taken, which drops repeats of a device and
        // keeps its first entry.
        if (latest != latestByDevice.end() && taken.insert(device.id).second) {
            kept.emplace_back(latest->second, &device);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<VelUserCore::Device> sorted;
    sorted.reserve(kept.size());
    for (const auto& entry : kept) {
        sorted.push_back(*entry.second);
    }
    return sorted;
}

}  // namespace vc
