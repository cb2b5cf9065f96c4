/*
 * Checks what Workflow::editing does to a field when its argument is given and when it is not. One
 * filled record is edited twice, once with no values and once with new ones, and a table assigns
 * each listed field one of three rules that predicts both outcomes. A second test looks at exact
 * values and at an edit that changes nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "VeloraCloud/models/agent/Workflow.hpp"

namespace {

using Agent::Workflow;
using foundation::Date;

Date at(std::int64_t seconds) { return Date::fromMicrosecondsSince1970(seconds * 1'000'000); }

// Every optional field is filled: one left empty would pass the cleared check without editing
// having emptied it.
Workflow receiver() {
    return Workflow("w1", "scheduled", "Title", "Description", "weekly", "09:00", 30, "monday", 15, true, "thread-1",
                    "engine-1", "high", true, "Do it", "active", at(100), at(50), at(200));
}

// Editing with every argument none, or with every argument holding a new
// value; which of the two a field shows tells its rule.
Workflow editedWithNone(const Workflow& w) {
    return w.editing(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

Workflow editedWithValues(const Workflow& w) {
    // Each value differs from the one in receiver(), for example 45 against 30 for the minute; an
    // equal one would look like a field that was not replaced.
    return w.editing("New title", "New description", "daily", "18:30", 45, "friday", 1, false, "engine-2", "low",
                     false, at(300));
}

// With cleared, the argument is taken as it is, so none empties the field. With replacedWhenGiven,
// none keeps the old value. With copied, editing has no argument for the field, so both edits keep
// it.
enum class Rule { cleared, replacedWhenGiven, copied };

struct FieldCase {
    const char* field;
    Rule rule;
    std::function<bool(const Workflow&, const Workflow&)> same;  // the field equal in both
    std::function<bool(const Workflow&)> empty;
};

// The member name has to be placed inside both lambdas and turned into text for the trace, which a
// function could not do.
#define WORKFLOW_FIELD(name, rule)                                                          \
    FieldCase {                                                                             \
        #name, rule, [](const Workflow& a, const Workflow& b) { return a.name == b.name; }, \
            [](const Workflow& w) { return !w.name.has_value(); }                           \
    }

TEST(WorkflowEditingTest, EachFieldFollowsItsRule) {
    const FieldCase cases[] = {
        WORKFLOW_FIELD(title, Rule::cleared),
        WORKFLOW_FIELD(description, Rule::cleared),
        WORKFLOW_FIELD(scheduleRepeat, Rule::cleared),
        WORKFLOW_FIELD(scheduleTime, Rule::cleared),
        WORKFLOW_FIELD(scheduleMinute, Rule::cleared),
        WORKFLOW_FIELD(scheduleWeekday, Rule::cleared),
        WORKFLOW_FIELD(scheduleDayOfMonth, Rule::cleared),
        WORKFLOW_FIELD(updatedAt, Rule::cleared),
        WORKFLOW_FIELD(newThreadPerRun, Rule::replacedWhenGiven),
        WORKFLOW_FIELD(featureEngineId, Rule::replacedWhenGiven),
        WORKFLOW_FIELD(thinkingEffort, Rule::replacedWhenGiven),
        WORKFLOW_FIELD(webSearch, Rule::replacedWhenGiven),
        WORKFLOW_FIELD(workflowType, Rule::copied),
        WORKFLOW_FIELD(creationThreadId, Rule::copied),
        WORKFLOW_FIELD(instructions, Rule::copied),
        WORKFLOW_FIELD(status, Rule::copied),
        WORKFLOW_FIELD(lastRunAt, Rule::copied),
        WORKFLOW_FIELD(createdAt, Rule::copied),
    };
    const Workflow original = receiver();
    const Workflow withNone = editedWithNone(original);
    const Workflow withValues = editedWithValues(original);
    // It takes both edits to tell the rules apart: newThreadPerRun is still true after the first
    // and false after the second, whereas title is empty after the first and new after the second.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.field);
        switch (c.rule) {
            case Rule::cleared:
                EXPECT_TRUE(c.empty(withNone));
                EXPECT_FALSE(c.same(withValues, original));
                break;
            case Rule::replacedWhenGiven:
                EXPECT_TRUE(c.same(withNone, original));
                EXPECT_FALSE(c.same(withValues, original));
                break;
            case Rule::copied:
                EXPECT_TRUE(c.same(withNone, original));
                EXPECT_TRUE(c.same(withValues, original));
                break;
        }
    }
    // id is not in the table of cases, so it is checked apart.
    EXPECT_EQ(withNone.id, "w1");
    EXPECT_EQ(withValues.id, "w1");
    EXPECT_EQ(original, receiver()) << "the receiver is left unchanged";
}

TEST(WorkflowEditingTest, FalseReplacesTrueAndTheReceiversOwnValuesGiveAnEqualRecord) {
    const Workflow original = receiver();
    const Workflow edited = editedWithValues(original);
    // False is a given value, not an absent one: testing the flag's truth instead of its presence
    // would keep the old true.
    EXPECT_EQ(edited.webSearch, false);
    EXPECT_EQ(edited.newThreadPerRun, false);
    EXPECT_EQ(edited.title, "New title");
    EXPECT_EQ(edited.updatedAt, at(300));

    // The receiver's own values, updatedAt included, have to give an equal record, so editing may
    // not set a timestamp of its own.
    const Workflow same = original.editing(original.title, original.description, original.scheduleRepeat,
                                           original.scheduleTime, original.scheduleMinute, original.scheduleWeekday,
                                           original.scheduleDayOfMonth, original.newThreadPerRun,
                                           original.featureEngineId, original.thinkingEffort, original.webSearch,
                                           original.updatedAt);
    EXPECT_EQ(same, original);
}

}  // namespace
