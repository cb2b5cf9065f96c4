/*
 * Describes backend records as plain structs that generic storage code can read without knowing
 * each one. A record passes itself as the template argument of its base, so the base can reach
 * typeName, schemaName and fields() at compile time without virtual calls. fields() ties a column
 * name and a camelCase name to a pointer to member, and records that refer to stored files also
 * list those columns in fileKeys. Links between records are ids held as text, so following one
 * takes a separate look-up. There is no shared mutable state and no required order of calls.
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

// The user-core records that the backend keeps for every app: people, devices,
// organisations, the maker's apps and their texts, themes and documents.
// Fields not listed stay on the backend.
namespace VelUserCore {

// Each record below takes its schemaName from this constant, so the schema is renamed in one
// place. The view points at a string literal, which lives as long as the program, and inline lets
// many sources include the header and share one definition.
inline constexpr std::string_view kUserCoreSchemaName = "vel_user_core";

// One signed-in session of a user on a device; the device-session monitor signs a device out when its
// row is gone.
struct DeviceSession : vccommon::DatabaseRecord<DeviceSession> {
    // A literal that is not derived from the struct's name: renaming the struct leaves this text,
    // and whatever is looked up by it, unchanged.
    static constexpr std::string_view typeName = "DeviceSession";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    // The id is the one member that is not optional in these records. A default-constructed record
    // holds an empty id, so it must be filled in before the record can stand for a row.
    std::string id;
    // An optional member keeps "no value" apart from a real one: nullopt is not an empty text, a
    // zero or false. Check it before dereferencing with *, which is undefined on nullopt; value()
    // throws std::bad_optional_access instead.
    std::optional<foundation::Date> createdAt;
    std::optional<std::string> userId;
    // The session has its own column beside the row's id, so a search for a session compares this
    // member and not id.
    std::optional<std::string> sessionId;
    std::optional<std::string> deviceId;
    std::optional<foundation::Date> updatedAt;

    // Static and constexpr, so the column list can be had without a record and during compilation.
    // The deduced return type means that callers must see the body, which therefore has to stay in
    // the header.
    static constexpr auto fields() {
        using vccommon::field;
        using R = DeviceSession;
        // A tuple and not an array, because the member pointers differ in type: id is a
        // std::string, createdAt an optional date. A new column takes two edits, the member and
        // its line here; without the line the code still compiles, but whatever works from this
        // list does not see the member.
        return std::tuple{
            field("id", "id", &R::id),
            field("created_at", "createdAt", &R::createdAt),
            field("user_id", "userId", &R::userId),
            field("session_id", "sessionId", &R::sessionId),
            field("device_id", "deviceId", &R::deviceId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One device of a user: its region and language settings, kind, name, system, model and store country.
struct Device : vccommon::DatabaseRecord<Device> {
    static constexpr std::string_view typeName = "Device";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    // The explicit std::string_view matters, because the array's element type is deduced: a bare
    // literal would give an array of const char*. The text is the column name used in fields(), so
    // the two have to change together.
    static constexpr std::array fileKeys{std::string_view("image_file_id")};

    std::string id;
    std::optional<std::string> userId;
    std::optional<std::string> deviceCountry;
    std::optional<std::string> deviceLanguage;
    std::optional<std::string> deviceType;
    std::optional<std::string> deviceName;
    std::optional<std::string> osType;
    std::optional<std::string> osVersion;
    std::optional<std::string> deviceModel;
    std::optional<std::string> appleIdfa;
    // Kept apart from deviceCountry because the two can differ: a device set to one region can use
    // a store account from another.
    std::optional<std::string> appleStoreCountry;
    std::optional<std::string> imageFileId;
    std::optional<std::string> pushToken;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Device;
        // Most members here share the type optional string, so the compiler cannot catch a wrong
        // pairing. A line joining "os_type" to &R::osVersion would compile and put the system
        // version under the column for its type.
        return std::tuple{
            field("id", "id", &R::id),
            field("user_id", "userId", &R::userId),
            field("device_country", "deviceCountry", &R::deviceCountry),
            field("device_language", "deviceLanguage", &R::deviceLanguage),
            field("device_type", "deviceType", &R::deviceType),
            field("device_name", "deviceName", &R::deviceName),
            field("os_type", "osType", &R::osType),
            field("os_version", "osVersion", &R::osVersion),
            field("device_model", "deviceModel", &R::deviceModel),
            field("apple_idfa", "appleIdfa", &R::appleIdfa),
            field("apple_store_country", "appleStoreCountry", &R::appleStoreCountry),
            field("image_file_id", "imageFileId", &R::imageFileId),
            field("push_token", "pushToken", &R::pushToken),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A user's own profile; `id` is the user's identifier.
struct UserProfile : vccommon::DatabaseRecord<UserProfile> {
    static constexpr std::string_view typeName = "UserProfile";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    // SharedProfile repeats this key for its own avatar column. The lists are independent, so a
    // renamed column has to be changed in both records, here and in their fields().
    static constexpr std::array fileKeys{std::string_view("avatar_file_id")};

    // No separate user_id is mapped here. Device, DeviceSession and SharedProfile have an id of
    // their own and name the user in userId, so a search for one user goes by id in this record
    // and by userId in those.
    std::string id;
    std::optional<foundation::Date> createdAt;
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    std::optional<std::string> avatarFileId;
    std::optional<std::string> languageId;
    std::optional<std::string> themeId;
    // Three states: not set, refused and given. Testing the optional itself asks only whether a
    // value is present, so a stored false would pass as true; dereference it after that check to
    // read the answer.
    std::optional<bool> analyticsConsent;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = UserProfile;
        return std::tuple{
            field("id", "id", &R::id),
            field("created_at", "createdAt", &R::createdAt),
            field("display_name", "displayName", &R::displayName),
            field("email", "email", &R::email),
            field("avatar_file_id", "avatarFileId", &R::avatarFileId),
            field("language_id", "languageId", &R::languageId),
            field("theme_id", "themeId", &R::themeId),
            field("analytics_consent", "analyticsConsent", &R::analyticsConsent),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// An organisation that groups users.
struct Organization : vccommon::DatabaseRecord<Organization> {
    static constexpr std::string_view typeName = "Organization";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // Names a single owner. Who else belongs to the organisation, and with which role, is not held
    // in this record; OrganizationMember carries the role names.
    std::optional<std::string> ownerUserId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Organization;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("owner_user_id", "ownerUserId", &R::ownerUserId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// The part of a user's profile that the members of an organisation see.
struct SharedProfile : vccommon::DatabaseRecord<SharedProfile> {
    static constexpr std::string_view typeName = "SharedProfile";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    static constexpr std::array fileKeys{std::string_view("avatar_file_id")};

    std::string id;
    // The person this profile describes, while id names the profile row. Match a profile to a user
    // through this member.
    std::optional<std::string> userId;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarFileId;
    std::optional<foundation::Date> updatedAt;

    // Email, language, theme and consent from UserProfile are not mapped, so code that holds only
    // this record cannot read them. OrganizationMember has a defaulted equality, so comparing two
    // members also compares the shared profiles inside them.
    static constexpr auto fields() {
        using vccommon::field;
        using R = SharedProfile;
        return std::tuple{
            field("id", "id", &R::id),
            field("user_id", "userId", &R::userId),
            field("display_name", "displayName", &R::displayName),
            field("avatar_file_id", "avatarFileId", &R::avatarFileId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A person invited to an organisation who has not joined yet.
struct InvitedUser : vccommon::DatabaseRecord<InvitedUser> {
    static constexpr std::string_view typeName = "InvitedUser";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> organizationId;
    // The invited person is identified by email, since this record maps no user id. It cannot be
    // matched to a UserProfile by id.
    std::optional<std::string> email;
    // The role the invitation offers. For a pending entry, OrganizationMember leaves its own
    // roleName to users who already hold a role, so the role is read from here.
    std::optional<std::string> roleName;
    std::optional<std::string> invitedBy;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = InvitedUser;
        return std::tuple{
            field("id", "id", &R::id),
            field("organization_id", "organizationId", &R::organizationId),
            field("email", "email", &R::email),
            field("role_name", "roleName", &R::roleName),
            field("invited_by", "invitedBy", &R::invitedBy),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One localised text of the apps, by name and language.
struct Strings : vccommon::DatabaseRecord<Strings> {
    static constexpr std::string_view typeName = "Strings";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    // A name alone does not pick one text, since the language is part of the choice. For example,
    // name "ok" with languageId "l1" and name "ok" with languageId "l2" are two rows, each with
    // its own text.
    std::optional<std::string> name;
    std::optional<std::string> text;
    std::optional<std::string> languageId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Strings;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("text", "text", &R::text),
            field("language_id", "languageId", &R::languageId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A file that belongs to one of the maker's apps (artwork, media).
struct AppAsset : vccommon::DatabaseRecord<AppAsset> {
    static constexpr std::string_view typeName = "AppAsset";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    // Has to be spelled like the first name in the fields() line, "file_id". The camelCase
    // "fileId" is the second name there and would not match the column.
    static constexpr std::array fileKeys{std::string_view("file_id")};

    std::string id;
    std::optional<std::string> appId;
    std::optional<std::string> name;
    std::optional<std::string> fileId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = AppAsset;
        return std::tuple{
            field("id", "id", &R::id),
            field("app_id", "appId", &R::appId),
            field("name", "name", &R::name),
            field("file_id", "fileId", &R::fileId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// The release notes of one app version.
struct WhatIsNew : vccommon::DatabaseRecord<WhatIsNew> {
    static constexpr std::string_view typeName = "WhatIsNew";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> appId;
    // Held as text, so a plain comparison does not follow release order: "1.10" sorts before "1.9"
    // because '1' is less than '9' at the third character. Ordering versions takes a comparison of
    // the numeric parts.
    std::optional<std::string> version;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = WhatIsNew;
        return std::tuple{
            field("id", "id", &R::id),
            field("app_id", "appId", &R::appId),
            field("version", "version", &R::version),
            field("title", "title", &R::title),
            field("body", "body", &R::body),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// One of the maker's apps, as the list of other apps shows it.
struct App : vccommon::DatabaseRecord<App> {
    static constexpr std::string_view typeName = "App";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    static constexpr std::array fileKeys{std::string_view("icon_file_id")};

    std::string id;
    std::optional<std::string> name;
    // Needs 64 bits: a store id such as 6000000000 is above 2147483647, the largest value of a
    // signed 32-bit integer.
    std::optional<std::int64_t> appleAppId;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> iconFileId;
    // Plain text and not a foundation::URL, so it has to be turned into one before use, and that
    // step must allow for an absent value.
    std::optional<std::string> storeUrl;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = App;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("apple_app_id", "appleAppId", &R::appleAppId),
            field("title", "title", &R::title),
            field("subtitle", "subtitle", &R::subtitle),
            field("icon_file_id", "iconFileId", &R::iconFileId),
            field("store_url", "storeUrl", &R::storeUrl),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A language the apps can be shown in.
struct Language : vccommon::DatabaseRecord<Language> {
    static constexpr std::string_view typeName = "Language";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // UserProfile and Strings refer to a language by id and not by this code. Starting from a code
    // such as "en", first find the row with that code, then use its id to select texts.
    std::optional<std::string> code;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Language;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("code", "code", &R::code),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A colour theme; its name may be an interface-style word ("light", "dark", "system").
struct Theme : vccommon::DatabaseRecord<Theme> {
    static constexpr std::string_view typeName = "Theme";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    // Free text as far as the type goes. Code that reads it as an interface style must also handle
    // other names and nullopt.
    std::optional<std::string> name;
    // Holds only the id of a Mode; the mode's name has to be looked up in that record.
    std::optional<std::string> modeId;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Theme;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("mode_id", "modeId", &R::modeId),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A frequently asked question and its answer.
struct Faq : vccommon::DatabaseRecord<Faq> {
    static constexpr std::string_view typeName = "Faq";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> question;
    std::optional<std::string> answer;
    // An optional without a value compares less than one with a value. Sorting directly on this
    // member therefore puts questions without an order first, even ahead of 0 and negative
    // numbers.
    std::optional<std::int64_t> displayOrder;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Faq;
        return std::tuple{
            field("id", "id", &R::id),
            field("question", "question", &R::question),
            field("answer", "answer", &R::answer),
            field("display_order", "displayOrder", &R::displayOrder),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A contact address of the maker.
struct Email : vccommon::DatabaseRecord<Email> {
    static constexpr std::string_view typeName = "Email";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    // The email members of UserProfile and InvitedUser hold address text themselves and are not
    // references to rows of this type.
    std::optional<std::string> address;
    std::optional<std::string> purpose;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Email;
        return std::tuple{
            field("id", "id", &R::id),
            field("address", "address", &R::address),
            field("purpose", "purpose", &R::purpose),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A named link of the maker.
struct Url : vccommon::DatabaseRecord<Url> {
    static constexpr std::string_view typeName = "Url";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // Stored as text, so reading the record does not show whether it parses as a URL. URLCaching
    // takes a foundation::URL, which has to be built from this text first.
    std::optional<std::string> link;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Url;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("link", "link", &R::link),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A module of the ERP core switched on for a project.
struct ErpModule : vccommon::DatabaseRecord<ErpModule> {
    static constexpr std::string_view typeName = "ErpModule";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // The switch applies per project: the same module name in two projects is two rows, so a
    // search by name alone can find the setting of another project.
    std::optional<std::string> projectId;
    // Comparing the optional with true is false both for a stored false and for no value, which
    // treats an unset module as off. Code that must tell those two apart has to check for a value
    // first.
    std::optional<bool> isEnabled;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ErpModule;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("project_id", "projectId", &R::projectId),
            field("is_enabled", "isEnabled", &R::isEnabled),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A legal document such as "Privacy Policy" or "Terms of Use".
struct Disclaimer : vccommon::DatabaseRecord<Disclaimer> {
    static constexpr std::string_view typeName = "Disclaimer";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // The text and the url are optional independently of each other. A row may have either, both
    // or neither, so code that shows the document has to check each one.
    std::optional<std::string> contentText;
    std::optional<std::string> url;
    std::optional<std::string> version;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Disclaimer;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("content_text", "contentText", &R::contentText),
            field("url", "url", &R::url),
            field("version", "version", &R::version),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A colour role (background, accent) with its light and dark values.
struct SemanticColor : vccommon::DatabaseRecord<SemanticColor> {
    static constexpr std::string_view typeName = "SemanticColor";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // The light and dark values can be absent separately. Code that picks one by interface style
    // has to decide what to show when only the other is present.
    std::optional<std::string> lightHex;
    std::optional<std::string> darkHex;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = SemanticColor;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("light_hex", "lightHex", &R::lightHex),
            field("dark_hex", "darkHex", &R::darkHex),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// The colour a theme gives one semantic colour.
struct ThemeColor : vccommon::DatabaseRecord<ThemeColor> {
    static constexpr std::string_view typeName = "ThemeColor";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    // Joins a theme to a colour role. A row with themeId "t1", semanticColorId "s1" and hex
    // "#112233" gives role s1 that colour under theme t1; theme t2 can give s1 another colour in a
    // row of its own. A look-up needs both ids.
    std::optional<std::string> themeId;
    std::optional<std::string> semanticColorId;
    std::optional<std::string> hex;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = ThemeColor;
        return std::tuple{
            field("id", "id", &R::id),
            field("theme_id", "themeId", &R::themeId),
            field("semantic_color_id", "semanticColorId", &R::semanticColorId),
            field("hex", "hex", &R::hex),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// An appearance mode a theme belongs to.
struct Mode : vccommon::DatabaseRecord<Mode> {
    static constexpr std::string_view typeName = "Mode";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    std::optional<foundation::Date> updatedAt;

    // The length of the tuple is part of its type and varies by record: three entries here,
    // fourteen in Device. Generic code has to take the size from the type, for example with
    // std::tuple_size_v.
    static constexpr auto fields() {
        using vccommon::field;
        using R = Mode;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A platform the apps run on.
struct Platform : vccommon::DatabaseRecord<Platform> {
    // Platform maps the same three columns as Mode, yet the two are unrelated types with different
    // bases. Passing one where the other is expected fails to compile, so their ids are not mixed
    // up at record level.
    static constexpr std::string_view typeName = "Platform";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Platform;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A named colour value.
struct Color : vccommon::DatabaseRecord<Color> {
    static constexpr std::string_view typeName = "Color";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> name;
    // Has no theme or role id beside it, unlike the value in ThemeColor, so this colour is found
    // by its own id or name.
    std::optional<std::string> hex;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = Color;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("hex", "hex", &R::hex),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// A file a user stored with the backend.
struct File : vccommon::DatabaseRecord<File> {
    // The name is unqualified, although the struct lives in VelUserCore. A record called File in
    // another schema would have the same typeName, and only schemaName would tell the two apart.
    static constexpr std::string_view typeName = "File";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;
    static constexpr std::array fileKeys{std::string_view("file_id")};

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> mimeType;
    // 64 bits allow for large files: 3 GiB is 3221225472 bytes, more than a signed 32-bit integer
    // can hold. No value means an unknown size, which differs from an empty file with size 0.
    std::optional<std::int64_t> sizeBytes;
    // The reference to the stored content, listed in fileKeys, while id names this descriptive
    // row. Using one in place of the other would compile, since an id can be assigned to an
    // optional string.
    std::optional<std::string> fileId;
    std::optional<std::string> ownerId;
    std::optional<foundation::Date> createdAt;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = File;
        return std::tuple{
            field("id", "id", &R::id),
            field("name", "name", &R::name),
            field("mime_type", "mimeType", &R::mimeType),
            field("size_bytes", "sizeBytes", &R::sizeBytes),
            field("file_id", "fileId", &R::fileId),
            field("owner_id", "ownerId", &R::ownerId),
            field("created_at", "createdAt", &R::createdAt),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

// The feature engine a user chose.
struct UserEngine : vccommon::DatabaseRecord<UserEngine> {
    static constexpr std::string_view typeName = "UserEngine";
    static constexpr std::string_view schemaName = kUserCoreSchemaName;

    std::string id;
    std::optional<std::string> userId;
    std::optional<std::string> featureEngineId;
    // The flag belongs to one row, and the type does not tie it to the user's other rows. Code
    // that looks for the default has to cope with finding none or several.
    std::optional<bool> isDefault;
    std::optional<foundation::Date> updatedAt;

    static constexpr auto fields() {
        using vccommon::field;
        using R = UserEngine;
        return std::tuple{
            field("id", "id", &R::id),
            field("user_id", "userId", &R::userId),
            field("feature_engine_id", "featureEngineId", &R::featureEngineId),
            field("is_default", "isDefault", &R::isDefault),
            field("updated_at", "updatedAt", &R::updatedAt),
        };
    }
};

}  // namespace VelUserCore
