/*
 * Filters project lists into new vectors, keeping the input order. The two filters treat a missing
 * id differently: the owner filter still compares with it, while the parent filter is switched off
 * by it.
 */
#include "VeloraCloud/database/ProjectFilters.hpp"

#include <algorithm>
#include <iterator>

namespace vc {

std::vector<VelErpCore::Project> ownedByUserId(const std::vector<VelErpCore::Project>& projects,
                                               const std::function<std::optional<std::string>()>& getUserId) {
    // Asked for once, so every project is compared with the same user. With no user id, a project
    // that has an owner is not kept.
    const auto userId = getUserId();
    std::vector<VelErpCore::Project> owned;
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(owned),
                 [&](const auto& project) { return project.ownerUserId == userId; });
    return owned;
}

std::vector<VelErpCore::Project> withParentId(const std::vector<VelErpCore::Project>& projects,
                                              const std::optional<std::string>& parentId) {
    // No parent id means no filtering: the whole list is returned, not just the projects without a
    // parent.
    if (!parentId) {
        return projects;
    }
    std::vector<VelErpCore::Project> children;
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(children),
                 [&](const auto& project) { return project.parentId == parentId; });
    return children;
}

}  // namespace vc
