/*
 * Describes a step as data that points to its workflow by id; the workflow holds no list of its
 * steps in return. The constructor fills the members and `fields()` publishes them under
 * snake_case and camelCase names. Gathering a workflow's steps means matching `workflowId`, then
 * ordering them by `displayOrder`.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace Agent {

// One step of a workflow ("workflow_id") with its key and the position it is
// shown at; the record does not sort by it.
struct WorkflowStep : vccommon::DatabaseRecord<WorkflowStep> {
    static constexpr std::string_view typeName = "WorkflowStep";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> workflowId;
    std::optional<std::string> stepKey;
    // Neither unique nor required here: two steps can share a position and a step can have none.
    // Comparing the optionals directly puts an empty one before any number, so steps without a
    // position, 0 and 1 sort in that order.
    std::optional<std::int64_t> displayOrder;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    WorkflowStep() = default;
    WorkflowStep(std::string id, std::optional<std::string> workflowId, std::optional<std::string> stepKey,
                 std::optional<std::int64_t> displayOrder, std::optional<std::string> title,
                 std::optional<std::string> description, std::optional<foundation::Date> createdAt,
                 std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          workflowId(std::move(workflowId)),
          stepKey(std::move(stepKey)),
          displayOrder(displayOrder),
          title(std::move(title)),
          description(std::move(description)),
          createdAt(createdAt),
          updatedAt(updatedAt) {}

    // Each entry has to name the right member by hand; `title` and `description` share a type, so
    // crossing them would still compile.
    static constexpr auto fields() {
        using vccommon::field;
        using R = WorkflowStep;
        return std::tuple{
            field("id", "id", &R::id),
            field("workflow_id", "workflowId", &R::workflowId),
            field("step_key", "stepKey", &R::stepKey),
            field("display_order", "displayOrder", &R::displayOrder),
            field("title", "title", &R::title),
            field("description", "description", &R::description),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
