/*
 * Declares the two analytics record types and how their members map to stored names. Each type
 * carries its own type name, the shared schema name and a table of fields, which the record base
 * it derives from can use to handle it generically. A parameter points to its event through an id
 * held as text. Nothing here checks that the event exists.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Foundation/Date.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// The analytics events a host app records, and their parameters. The host
// queues them in a local analytics database of their own (tables "event" and
// "parameter"); the cloud layer uploads and removes them from there.
namespace Analytics {

// Shared by both records, so changing it moves events and parameters together.
inline constexpr std::string_view kAnalyticsSchemaName = "analytics";

// One recorded event with the context it happened in. Times are texts as the
// host recorded them; "local_time" orders the queue.
struct Event : vccommon::DatabaseRecord<Event> {
    static constexpr std::string_view typeName = "Event";
    static constexpr std::string_view schemaName = kAnalyticsSchemaName;

    // The one member that is not optional: a record has an id text, empty until it is set, while
    // everything else may be absent.
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> userId;
    std::optional<std::string> organizationId;
    std::optional<std::string> sessionId;
    std::optional<std::string> platformAppBundleId;
    std::optional<std::string> platform;
    std::optional<std::string> appVersion;
    std::optional<std::string> platformVersion;
    std::optional<std::string> deviceModel;
    std::optional<std::string> ipAddress;
    std::optional<std::string> country;
    std::optional<std::string> region;
    std::optional<std::string> city;
    std::optional<std::string> timezone;
    // A text, so sorting by it compares characters, not moments; the order follows time only while
    // the host writes one sortable format.
    std::optional<std::string> localTime;
    std::optional<std::string> utcTime;
    // Has three states: true, false, and none when the host did not record it.
    std::optional<bool> isFirstTimeUser;
    std::optional<std::string> deviceLanguage;
    std::optional<std::string> screenResolution;
    std::optional<std::string> userAgent;
    std::optional<std::string> networkType;
    std::optional<std::string> referrer;
    std::optional<std::string> source;
    // Unlike the two time texts above, these are real dates, so they convert differently from
    // localTime and utcTime.
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    // Each row ties a snake-case name and a camel-case name to the member that holds the value, as
    // "user_id" and "userId" do for userId. The rows are matched to members by pointer, not by
    // position. A new member needs its own row, because the compiler does not report one that is
    // left out of the table.
    static constexpr auto fields() {
        using vccommon::field;
        using R = Event;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("user_id", "userId", &R::userId),
            field("organization_id", "organizationId", &R::organizationId),
            field("session_id", "sessionId", &R::sessionId),
            field("platform_app_bundle_id", "platformAppBundleId", &R::platformAppBundleId),
            field("platform", "platform", &R::platform),
            field("app_version", "appVersion", &R::appVersion),
            field("platform_version", "platformVersion", &R::platformVersion),
            field("device_model", "deviceModel", &R::deviceModel),
            field("ip_address", "ipAddress", &R::ipAddress),
            field("country", "country", &R::country),
            field("region", "region", &R::region),
            field("city", "city", &R::city),
            field("timezone", "timezone", &R::timezone),
            field("local_time", "localTime", &R::localTime),
            field("utc_time", "utcTime", &R::utcTime),
            field("is_first_time_user", "isFirstTimeUser", &R::isFirstTimeUser),
            field("device_language", "deviceLanguage", &R::deviceLanguage),
            field("screen_resolution", "screenResolution", &R::screenResolution),
            field("user_agent", "userAgent", &R::userAgent),
            field("network_type", "networkType", &R::networkType),
            field("referrer", "referrer", &R::referrer),
            field("source", "source", &R::source),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One key-value parameter of an event; `type` names how `value` is meant
// to be read ("string", "int", ...).
struct Parameter : vccommon::DatabaseRecord<Parameter> {
    static constexpr std::string_view typeName = "Parameter";
    static constexpr std::string_view schemaName = kAnalyticsSchemaName;

    std::string id;
    // Holds the id of the event this parameter belongs to; being optional, it can be empty, and
    // then the parameter names no event.
    std::optional<std::string> eventId;
    std::optional<std::string> key;
    // Kept as text whatever its type: the number 3 would be the value "3" with the type "int", and
    // a reader has to convert it.
    std::optional<std::string> value;
    std::optional<std::string> type;
    std::optional<foundation::Date> createdAt;

    // Works as the table of Event does, with one row for each of the six members. Renaming a
    // member touches only its pointer; the two quoted names stay unless the stored form is meant
    // to change.
    static constexpr auto fields() {
        using vccommon::field;
        using R = Parameter;
        return std::tuple{
            field("id", "id", &R::id),
            field("event_id", "eventId", &R::eventId),
            field("key", "key", &R::key),
            field("value", "value", &R::value),
            field("type", "type", &R::type),
            field("created_at", "createdAt", &R::createdAt),
        };
    }
};

}  // namespace Analytics
