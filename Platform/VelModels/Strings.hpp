/*
 * Gives the reporting code one spelling for each event name and parameter key. The fixed names are
 * compile-time character arrays that need no start-up work and are shared by all sources that
 * include them. Two functions build the names that depend on a failure's details at run time.
 */
#pragma once

#include <string>
#include <string_view>

// Event names and parameter keys the cloud layer reports to its host. Error
// events reach the host with `namePrefix` in front of their name.
namespace velmodels::String {

// Parameter keys.
inline constexpr char error[] = "error";
inline constexpr char msg[] = "msg";

// With the prefix, supabaseNoClient reaches the host as "VC_Error_supabase_no_client".
inline constexpr char namePrefix[] = "VC_Error_";
inline constexpr char unknown[] = "unknown";
// Written in camel case, unlike the snake-case event names, so the key must be matched with its
// capital I.
inline constexpr char featureId[] = "featureId";

// Facade and sign-in.
inline constexpr char alreadySetup[] = "already_setup";
inline constexpr char coreExplicitSignIn[] = "core_explicit_sign_in";
inline constexpr char coreUserAlias[] = "core_user_alias";

// Session enforcement.
inline constexpr char sessionEnforcerEnforce1[] = "session_enforcer_enforce_1";
inline constexpr char sessionEnforcerNoSession[] = "session_enforcer_no_session";

// Backend operations.
inline constexpr char supabaseNoClient[] = "supabase_no_client";
// This text is also the beginning of every name setSessionAPI builds, so a match by prefix catches
// both; compare whole names to tell them apart.
inline constexpr char supabaseSetSession[] = "supabase_set_session";
inline constexpr char supabaseRefreshSession[] = "supabase_refresh_session";
inline constexpr char supabaseGetDeviceTypeURL[] = "supabase_get_device_type_url";
inline constexpr char supabaseUploadCustomAvatar[] = "supabase_upload_custom_avatar";
inline constexpr char noInternetConnectionSetSession[] = "no_internet_connection_set_session";
inline constexpr char noInternetConnectionAnonymousSignIn[] = "no_internet_connection_anonymous_sign_in";
inline constexpr char noInternetConnectionUpsertInst[] = "no_internet_connection_upsert_inst";
inline constexpr char noInternetConnectionDeleteAccount[] = "no_internet_connection_delete_account";
// The text is shortened along with the identifier: a filter on "no_internet_connection" finds the
// four names above but not this one.
inline constexpr char noInternetConnImageSignedURL[] = "no_internet_conn_image_signed_url";

// Kinds of auth failure met while setting a session.
inline constexpr char supabaseWeakPassword[] = "supabase_weak_password";
// Has no "supabase_" in front, unlike the other names in this group, so a filter on that prefix
// passes it by.
inline constexpr char invalidImplicitGrantFlowURL[] = "invalid_implicit_grant_flow_url";
inline constexpr char supabaseMissingExpClaim[] = "supabase_missing_exp_claim";
inline constexpr char supabaseMalformedJWT[] = "supabase_malformed_jwt";
inline constexpr char supabaseAuthMissingURL[] = "supabase_auth_missing_url";
inline constexpr char supabaseInvalidRedirectScheme[] = "supabase_invalid_redirect_scheme";
inline constexpr char supabaseSessionNotFound[] = "supabase_session_not_found";
inline constexpr char supabaseRefreshDiscarded[] = "supabase_refresh_discarded";

// "supabase_set_session_api_<code>_<error>_<msg>".
std::string setSessionAPI(long code, std::string_view error, std::string_view msg);
// "supabase_pkce_<code>_<error>_<msg>".
std::string supabasePKCE(std::string_view code, std::string_view error, std::string_view msg);

// Files, value collections and the device upsert.
inline constexpr char fileManagerAppDirectory[] = "file_manager_app_directory";
inline constexpr char fileManagerSaveData[] = "file_manager_save_data";
// For both collections the last word tells a get from a set, so the two directions stay apart in
// reports.
inline constexpr char attributionCollectionGet[] = "attribution_collection_get";
inline constexpr char attributionCollectionSet[] = "attribution_collection_set";
inline constexpr char installationCollectionGet[] = "installation_collection_get";
inline constexpr char installationCollectionSet[] = "installation_collection_set";
inline constexpr char installationUpsert[] = "installation_upsert";

// Debug tools.
inline constexpr char debugClearUserDatabase[] = "debug_clear_user_database";
inline constexpr char debugClearAnalyticsDatabase[] = "debug_clear_analytics_database";
inline constexpr char debugSaveTargetEnvironment[] = "debug_save_target_environment";

// Analytics upload.
inline constexpr char analyticsConsentRead[] = "analytics_consent_read";

}  // namespace velmodels::String
