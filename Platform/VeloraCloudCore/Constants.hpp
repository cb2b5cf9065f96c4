#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vccore {

// Configuration the cloud layer needs before anything else: the backend key,
// the app group, the local store's key material and the backend endpoints.
// Each is a setting, looked up at each call in this order:
//   1. the environment variable named below, when set and not empty;
//   2. the settings file: the JSON object in $VELORA_SETTINGS_FILE, else in
//      <application support>/settings.json, under the key named below, when
//      it holds a non-empty string;
//   3. the built-in default.
// A settings file that cannot be read or is not a JSON object is skipped,
// with one warning per change of the file. The first time the local store's
// key material falls back to its built-in placeholders, one warning says so.
class Constants {
public:
    // VELORA_SUPABASE_KEY, "supabaseKey": the backend's public (anon) key.
    static std::string supabaseKey();
    // VELORA_APP_GROUP, "appGroup": the app group shared with the host's extensions.
    static std::string appGroup();
    // VELORA_LOCAL_STORAGE_KEY, "velLocalStorageKey": key text of the encrypted local stores.
    static std::string velLocalStorageKey();
    // VELORA_LOCAL_STORAGE_IV, "velLocalStorageIV": IV text of the encrypted local stores.
    static std::string velLocalStorageIV();
    // VELORA_SANDBOX_URL, "sandboxURL": the sandbox backend's base URL.
    static std::string sandboxURL();
    // VELORA_PRODUCTION_URL, "productionURL": the production backend's base URL.
    static std::string productionURL();
    // VELORA_DEBUG_LOG_MAIL_RECIPIENT, "debugLogMailRecipient": where the debug
    // menu mails its state and log dump.
    static std::string debugLogMailRecipient();

    // Whether this process is one of the host's app extensions: the main
    // bundle's ".appex" path says so, or the host declares it with
    // VELORA_APP_EXTENSION, "appExtension" set to "1" or "true" (Linux hosts
    // have no bundle folders to go by).
    static bool isAppExtension();

    // VELORA_DEBUG_TOOLS_ENABLED, "debugToolsEnabled": "1"/"true" or
    // "0"/"false" switches the debug tools on or off whatever the app stored
    // (a release build turns them off without code); none when unset or
    // anything else.
    static std::optional<bool> debugToolsEnabled();

    // Where the settings file is looked for now.
    static std::filesystem::path settingsFile();
};

}  // namespace vccore
