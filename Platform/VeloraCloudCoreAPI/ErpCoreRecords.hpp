/*
 * Declares plain data records linked by text identifiers, each with a compile-time table of its
 * members. In each record fields() ties a snake_case name and a camelCase name to a pointer to the
 * member, so code written once against the table can go through any of the records. Only id is
 * required; the other members are optional, with none for an absent value. Links are bare
 * identifiers: nothing here loads the target or checks that it exists. A member left out of
 * fields() still compiles, but the table does not know it.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// The ERP-core records: projects, their features and widgets, threads and
// messages, and the model providers features run on.
namespace VelErpCore {

// Each record below takes its schemaName from this constant, so the schema's name is changed in
// one place.
inline constexpr std::string_view kErpCoreSchemaName = "vel_erp_core";

// A parameter that a feature action takes.
struct ActionParameter : vccommon::DatabaseRecord<ActionParameter> {
    // Fixed text, independent of the C++ name: renaming the struct leaves it as it was, so the two
    // have to be changed together.
    static constexpr std::string_view typeName = "ActionParameter";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    // A default-constructed record has an empty id, not an absent one, so test it with empty().
    std::string id;
    // This record only links the two ends. The parameter's name, type and default are held in
    // Parameter, so several actions can share one parameter.
    std::optional<std::string> actionId;
    std::optional<std::string> parameterId;
    std::optional<foundation::Date> updatedAt;

    // A function rather than a constant, because a member function's body is compiled as if the
    // struct were complete and can name its members wherever they are declared.
    static constexpr auto fields() {
        using vccommon::field;
        using R = ActionParameter;
        // The pointers differ in type, for example to a string, an optional string and an optional
        // date, which a tuple can hold and an array cannot. The entries follow the order in which
        // the members are declared.
        return std::tuple{
            field("id", "id", &R::id),
            field("action_id", "actionId", &R::actionId),
            field("parameter_id", "parameterId", &R::parameterId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A feature of a project.
struct Feature : vccommon::DatabaseRecord<Feature> {
    static constexpr std::string_view typeName = "Feature";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    // The link runs one way: Project holds no list of features, so finding a project's features
    // means selecting the features with this value.
    std::optional<std::string> projectId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Feature;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("description", "description", &R::description),
            field("project_id", "projectId", &R::projectId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// An action a feature offers.
struct FeatureAction : vccommon::DatabaseRecord<FeatureAction> {
    static constexpr std::string_view typeName = "FeatureAction";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> featureId;
    std::optional<std::string> name;
    // Plain text rather than an enum, so a value this code does not know is still kept; code that
    // branches on it needs a path for none and for unfamiliar text.
    std::optional<std::string> actionType;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = FeatureAction;
        // The first name and the second are independent strings: for featureId they are
        // "feature_id" and "featureId". A misspelling in either is not caught by the compiler,
        // while a wrong member name after R:: is.
        return std::tuple{
            field("id", "id", &R::id),
            field("feature_id", "featureId", &R::featureId),
            field("name", "name", &R::name),
            field("action_type", "actionType", &R::actionType),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One message of a thread.
struct Message : vccommon::DatabaseRecord<Message> {
    static constexpr std::string_view typeName = "Message";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    // A thread does not list its messages; they are found through this value.
    std::optional<std::string> threadId;
    std::optional<std::string> role;
    // None and an empty string are different here: the first means no text is present, the second
    // a text of length zero. Calling value_or("") loses that difference.
    std::optional<std::string> contentText;
    // The record has no sequence number, so this is its only direct clue to a message's place in
    // the thread; equal or absent times leave the order open.
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Message;
        return std::tuple{
            field("id", "id", &R::id),
            field("thread_id", "threadId", &R::threadId),
            field("role", "role", &R::role),
            field("content_text", "contentText", &R::contentText),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// The value a message gives a parameter.
struct MessageParameter : vccommon::DatabaseRecord<MessageParameter> {
    static constexpr std::string_view typeName = "MessageParameter";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> messageId;
    // Together with messageId this says which parameter of which message the value belongs to;
    // either alone is not enough. Nothing here rules out two records for the same pair.
    std::optional<std::string> parameterId;
    // Held as text whatever the parameter's type: a count of 42 is the string "42". Parameter's
    // parameterType tells how to read it, and the conversion is left to the reader.
    std::optional<std::string> value;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = MessageParameter;
        return std::tuple{
            field("id", "id", &R::id),
            field("message_id", "messageId", &R::messageId),
            field("parameter_id", "parameterId", &R::parameterId),
            field("value", "value", &R::value),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A named, typed parameter.
struct Parameter : vccommon::DatabaseRecord<Parameter> {
    static constexpr std::string_view typeName = "Parameter";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> parameterType;
    // Text as well, so it has to be read by the same rule as a message's value. None means there
    // is no default, while an empty string is a default that happens to be empty.
    std::optional<std::string> defaultValue;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Parameter;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("parameter_type", "parameterType", &R::parameterType),
            field("default_value", "defaultValue", &R::defaultValue),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A project of an organisation; projects nest through their parent.
struct Project : vccommon::DatabaseRecord<Project> {
    static constexpr std::string_view typeName = "Project";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> organizationId;
    // Separate from the ProjectUser records: nothing here gives the owner a role there, or keeps
    // the two in step when the owner changes.
    std::optional<std::string> ownerUserId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;
    std::optional<std::string> iconName;
    std::optional<std::string> status;
    // Names the direct parent only: with C under B and B under A, reaching A from C takes two
    // lookups. The type does not rule out a loop, so code that climbs the chain needs its own
    // stop.
    std::optional<std::string> parentId;
    // None is not the same as 0, and two projects may hold the same number, so a sort needs a rule
    // for absent values and a second key for ties.
    std::optional<std::int64_t> sortOrder;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Project;
        // Eleven entries for the eleven members above; comparing the two counts is a quick check
        // after a member is added.
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("description", "description", &R::description),
            field("organization_id", "organizationId", &R::organizationId),
            field("owner_user_id", "ownerUserId", &R::ownerUserId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
            field("icon_name", "iconName", &R::iconName),
            field("status", "status", &R::status),
            field("parent_id", "parentId", &R::parentId),
            field("sort_order", "sortOrder", &R::sortOrder),
        };
    }
};

// A user's role in a project.
struct ProjectUser : vccommon::DatabaseRecord<ProjectUser> {
    static constexpr std::string_view typeName = "ProjectUser";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    // One record joins one user to one project, so a user in three projects has three records, and
    // a project's users are found by selecting on this value.
    std::optional<std::string> projectId;
    std::optional<std::string> userId;
    // Text with no fixed set of values here, so a comparison is exact and depends on letter case.
    std::optional<std::string> roleName;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ProjectUser;
        return std::tuple{
            field("id", "id", &R::id),
            field("project_id", "projectId", &R::projectId),
            field("user_id", "userId", &R::userId),
            field("role_name", "roleName", &R::roleName),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A conversation within a project.
struct Thread : vccommon::DatabaseRecord<Thread> {
    static constexpr std::string_view typeName = "Thread";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;
    // Holds the snake_case name, not the camelCase one, and must stay equal to the entry in
    // fields(). The explicit string_view sets the element type, since a bare literal would make an
    // array of const char pointers; the array's length follows from the list.
    static constexpr std::array fileKeys{std::string_view("attachment_file_id")};

    std::string id;
    std::optional<std::string> projectId;
    std::optional<std::string> title;
    // A single optional value, so the record can name one attachment at most. It holds the file's
    // identifier, not its content.
    std::optional<std::string> attachmentFileId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Thread;
        return std::tuple{
            field("id", "id", &R::id),
            field("project_id", "projectId", &R::projectId),
            field("title", "title", &R::title),
            field("attachment_file_id", "attachmentFileId", &R::attachmentFileId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A widget of a feature.
struct Widget : vccommon::DatabaseRecord<Widget> {
    static constexpr std::string_view typeName = "Widget";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    // A widget points up to its feature, while its states and actions point back to the widget
    // through their own widgetId.
    std::optional<std::string> featureId;
    std::optional<std::string> name;
    std::optional<std::string> widgetType;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Widget;
        return std::tuple{
            field("id", "id", &R::id),
            field("feature_id", "featureId", &R::featureId),
            field("name", "name", &R::name),
            field("widget_type", "widgetType", &R::widgetType),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A feature action a widget triggers.
struct WidgetAction : vccommon::DatabaseRecord<WidgetAction> {
    static constexpr std::string_view typeName = "WidgetAction";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> widgetId;
    // What the action is called and its type are held in FeatureAction. That record and the widget
    // each carry a featureId of their own, and nothing here makes the two agree.
    std::optional<std::string> featureActionId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = WidgetAction;
        return std::tuple{
            field("id", "id", &R::id),
            field("widget_id", "widgetId", &R::widgetId),
            field("feature_action_id", "featureActionId", &R::featureActionId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One state of a widget.
struct WidgetState : vccommon::DatabaseRecord<WidgetState> {
    static constexpr std::string_view typeName = "WidgetState";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> widgetId;
    std::optional<std::string> name;
    // Has three states: none, false and true. Writing if (isInitial) tests only that a value is
    // present and so passes for false as well; compare with true or use value_or(false).
    std::optional<bool> isInitial;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = WidgetState;
        // The entry for isInitial points to an optional bool, so code that walks the table must
        // handle that type besides text and dates.
        return std::tuple{
            field("id", "id", &R::id),
            field("widget_id", "widgetId", &R::widgetId),
            field("name", "name", &R::name),
            field("is_initial", "isInitial", &R::isInitial),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A move between two widget states caused by an action.
struct WidgetStateTransition : vccommon::DatabaseRecord<WidgetStateTransition> {
    static constexpr std::string_view typeName = "WidgetStateTransition";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    // One record covers one direction: a move from state A to state B has A here and B in
    // toStateId, and the way back needs a second record. The same identifier in both describes a
    // move that stays in its state.
    std::optional<std::string> fromStateId;
    std::optional<std::string> toStateId;
    // Refers to a WidgetAction, not to the FeatureAction behind it, so two widgets that trigger
    // the same feature action can have different transitions.
    std::optional<std::string> widgetActionId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = WidgetStateTransition;
        return std::tuple{
            field("id", "id", &R::id),
            field("from_state_id", "fromStateId", &R::fromStateId),
            field("to_state_id", "toStateId", &R::toStateId),
            field("widget_action_id", "widgetActionId", &R::widgetActionId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A provider of language models.
struct ModelProvider : vccommon::DatabaseRecord<ModelProvider> {
    static constexpr std::string_view typeName = "ModelProvider";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;
    // Has to match the "logo_file_id" entry in fields(); if one is renamed alone, the key no
    // longer names a field of this record.
    static constexpr std::array fileKeys{std::string_view("logo_file_id")};

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> logoFileId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ModelProvider;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("logo_file_id", "logoFileId", &R::logoFileId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A model of a provider that features can run on.
struct FeatureEngine : vccommon::DatabaseRecord<FeatureEngine> {
    static constexpr std::string_view typeName = "FeatureEngine";
    static constexpr std::string_view schemaName = kErpCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // Leads to the ModelProvider that holds the provider's name and logo. Feature has no member
    // for an engine, so these records do not show which feature runs on which one.
    std::optional<std::string> modelProviderId;
    // Kept apart from name, and the two may differ, so one cannot stand in for the other.
    std::optional<std::string> modelName;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = FeatureEngine;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("model_provider_id", "modelProviderId", &R::modelProviderId),
            field("model_name", "modelName", &R::modelName),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace VelErpCore
