/*
 * Holds a workflow's settings as data and builds edited copies of them; it neither runs a workflow
 * nor works out when one is due. Values enter through the constructor or by assignment, and
 * `editing` passes a mix of new and stored values through that same constructor, leaving the
 * original untouched. `fields()` names every member for code that handles records in general. A
 * new member therefore touches the declaration, the constructor, the call in `editing` and the
 * list.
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

// One workflow of the agent: what it is, when it runs (three texts and two
// integers the record does not interpret), how each run starts, its
// instructions and status.
struct Workflow : vccommon::DatabaseRecord<Workflow> {
    static constexpr std::string_view typeName = "Workflow";
    static constexpr std::string_view schemaName = "agent";

    std::string id;
    std::optional<std::string> workflowType;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> scheduleRepeat;
    std::optional<std::string> scheduleTime;
    // A plain integer with no range check, like `scheduleDayOfMonth`: a value such as 75 or -1 is
    // stored as given, so limits have to be applied before it gets here or where it is used.
    std::optional<std::int64_t> scheduleMinute;
    std::optional<std::string> scheduleWeekday;
    std::optional<std::int64_t> scheduleDayOfMonth;
    // Has three states: no value, false and true. A bare `if (newThreadPerRun)` asks whether a
    // value is present, so it also succeeds for a stored false; read the value itself to tell the
    // two apart.
    std::optional<bool> newThreadPerRun;
    std::optional<std::string> creationThreadId;
    std::optional<std::string> featureEngineId;
    std::optional<std::string> thinkingEffort;
    std::optional<bool> webSearch;
    std::optional<std::string> instructions;
    std::optional<std::string> status;
    std::optional<foundation::Date> lastRunAt;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    Workflow() = default;
    // Nineteen positional parameters, many of them of the same type, so a swapped pair usually
    // compiles. `editing` relies on this exact order; when it changes, that call has to change
    // with it. Inside the initialiser list, the name in parentheses is the parameter and the one
    // before it is the member.
    Workflow(std::string id, std::optional<std::string> workflowType, std::optional<std::string> title,
             std::optional<std::string> description, std::optional<std::string> scheduleRepeat,
             std::optional<std::string> scheduleTime, std::optional<std::int64_t> scheduleMinute,
             std::optional<std::string> scheduleWeekday, std::optional<std::int64_t> scheduleDayOfMonth,
             std::optional<bool> newThreadPerRun, std::optional<std::string> creationThreadId,
             std::optional<std::string> featureEngineId, std::optional<std::string> thinkingEffort,
             std::optional<bool> webSearch, std::optional<std::string> instructions,
             std::optional<std::string> status, std::optional<foundation::Date> lastRunAt,
             std::optional<foundation::Date> createdAt, std::optional<foundation::Date> updatedAt)
        : id(std::move(id)),
          workflowType(std::move(workflowType)),
          title(std::move(title)),
          description(std::move(description)),
          scheduleRepeat(std::move(scheduleRepeat)),
          scheduleTime(std::move(scheduleTime)),
          scheduleMinute(scheduleMinute),
          scheduleWeekday(std::move(scheduleWeekday)),
          scheduleDayOfMonth(scheduleDayOfMonth),
          newThreadPerRun(newThreadPerRun),
          creationThreadId(std::move(creationThreadId)),
          featureEngineId(std::move(featureEngineId)),
          thinkingEffort(std::move(thinkingEffort)),
          webSearch(webSearch),
          instructions(std::move(instructions)),
          status(std::move(status)),
          lastRunAt(lastRunAt),
          createdAt(createdAt),
          updatedAt(updatedAt) {}

    // A copy changed the way the workflow editor changes one. The title, the
    // description, the schedule and `updatedAt` take the arguments as they
    // come, so none clears them; the run options, the feature engine and the
    // thinking effort take an argument only when it holds a value, so editing
    // never clears them; the identity, type, creation thread, instructions,
    // status and the run and creation dates are kept. `updatedAt` is what the
    // caller passes: editing does not stamp the time itself.
    Workflow editing(std::optional<std::string> title, std::optional<std::string> description,
                     std::optional<std::string> scheduleRepeat, std::optional<std::string> scheduleTime,
                     std::optional<std::int64_t> scheduleMinute, std::optional<std::string> scheduleWeekday,
                     std::optional<std::int64_t> scheduleDayOfMonth, std::optional<bool> newThreadPerRun,
                     std::optional<std::string> featureEngineId, std::optional<std::string> thinkingEffort,
                     std::optional<bool> webSearch, std::optional<foundation::Date> updatedAt) const {
        // The parameters hide members of the same name, so `this->` is what reaches the stored
        // value. The tests ask for presence, not truth: with a stored `webSearch` of true, an
        // argument of false gives false, while an empty argument keeps true. The schedule has no
        // such fallback: with a stored `scheduleMinute` of 30, a caller that only renames the
        // workflow and passes no minute gets a copy without one, so current values must be passed
        // back in.
        return Workflow(id, workflowType, std::move(title), std::move(description), std::move(scheduleRepeat),
                        std::move(scheduleTime), scheduleMinute, std::move(scheduleWeekday), scheduleDayOfMonth,
                        newThreadPerRun.has_value() ? newThreadPerRun : this->newThreadPerRun, creationThreadId,
                        featureEngineId.has_value() ? std::move(featureEngineId) : this->featureEngineId,
                        thinkingEffort.has_value() ? std::move(thinkingEffort) : this->thinkingEffort,
                        webSearch.has_value() ? webSearch : this->webSearch, instructions, status, lastRunAt, createdAt,
                        updatedAt);
    }

    // Lists the same nineteen members in declaration order. The `auto` return type is deduced from
    // the body, so adding an entry changes the tuple's type and size.
    static constexpr auto fields() {
        using vccommon::field;
        using R = Workflow;
        return std::tuple{
            field("id", "id", &R::id),
            field("workflow_type", "workflowType", &R::workflowType),
            field("title", "title", &R::title),
            field("description", "description", &R::description),
            field("schedule_repeat", "scheduleRepeat", &R::scheduleRepeat),
            field("schedule_time", "scheduleTime", &R::scheduleTime),
            field("schedule_minute", "scheduleMinute", &R::scheduleMinute),
            field("schedule_weekday", "scheduleWeekday", &R::scheduleWeekday),
            field("schedule_day_of_month", "scheduleDayOfMonth", &R::scheduleDayOfMonth),
            field("new_thread_per_run", "newThreadPerRun", &R::newThreadPerRun),
            field("creation_thread_id", "creationThreadId", &R::creationThreadId),
            field("feature_engine_id", "featureEngineId", &R::featureEngineId),
            field("thinking_effort", "thinkingEffort", &R::thinkingEffort),
            field("web_search", "webSearch", &R::webSearch),
            field("instructions", "instructions", &R::instructions),
            field("status", "status", &R::status),
            field("last_run_at", "lastRunAt", &R::lastRunAt),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace Agent
