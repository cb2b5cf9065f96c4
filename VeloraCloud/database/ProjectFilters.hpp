#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"

namespace vc {

// The projects owned by the user `getUserId` names (called once); with no
// user, the projects that have no owner.
std::vector<VelErpCore::Project> ownedByUserId(const std::vector<VelErpCore::Project>& projects,
                                               const std::function<std::optional<std::string>()>& getUserId);

// The direct children of `parentId`; with no parent id, every project.
std::vector<VelErpCore::Project> withParentId(const std::vector<VelErpCore::Project>& projects,
                                              const std::optional<std::string>& parentId);

}  // namespace vc
