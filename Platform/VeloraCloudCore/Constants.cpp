/*
 * Turns a table of settings into values, afresh at each call. configured() tries the environment
 * and then the cached settings file; resolve() and keyMaterial() fill in the built-in default when
 * both give nothing. The cache is shared by the whole process behind its own mutex and asks
 * settingsFile() for the path at each lookup, so a changed path or file is picked up by a later
 * call without a restart.
 */
#include "VeloraCloudCore/Constants.hpp"

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiCase.hpp"
#include "Foundation/Bundle.hpp"
#include "Foundation/FileManager.hpp"
#include "Foundation/ProcessInfo.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vccore {

namespace {

// One row of configuration: the two places to look and the text to use when neither has it. The
// members point at string literals, so the constexpr rows own nothing.
struct Setting {
    const char* environmentName;
    const char* fileKey;
    const char* defaultValue;
};

constexpr Setting kSupabaseKey{"VELORA_SUPABASE_KEY", "supabaseKey", "velora-local-anon-key"};
constexpr Setting kAppGroup{"VELORA_APP_GROUP", "appGroup", "group.co.velora.cloud"};
constexpr Setting kLocalStorageKey{"VELORA_LOCAL_STORAGE_KEY", "velLocalStorageKey", "VelLocalStorage.default.key.v1"};
constexpr Setting kLocalStorageIV{"VELORA_LOCAL_STORAGE_IV", "velLocalStorageIV", "VelLocalStorage.default.iv.v1"};
constexpr Setting kSandboxURL{"VELORA_SANDBOX_URL", "sandboxURL", "https://sandbox.api.veloracloud.example"};
constexpr Setting kProductionURL{"VELORA_PRODUCTION_URL", "productionURL", "https://api.veloracloud.example"};
constexpr Setting kAppExtension{"VELORA_APP_EXTENSION", "appExtension", "0"};
constexpr Setting kDebugToolsEnabled{"VELORA_DEBUG_TOOLS_ENABLED", "debugToolsEnabled", ""};
constexpr Setting kDebugLogMailRecipient{"VELORA_DEBUG_LOG_MAIL_RECIPIENT", "debugLogMailRecipient",
                                         "developers@veloracloud.example"};

// The parsed settings file, kept until the file's path, size or time changes,
// so a setting read on every store access does not reparse it each time.
class SettingsFileCache {
public:
    // Looks up `key`, reloading first if the file differs from what was last loaded. Only a
    // non-empty string counts: a JSON 1 or true is passed over as if missing and has to be written
    // as "1" or "true".
    std::optional<std::string> value(const char* key) {
        const auto path = Constants::settingsFile();
        std::error_code error;
        // With the error_code overload, a file that is missing or cannot be examined shows up as
        // exists == false rather than as an exception.
        const auto time = std::filesystem::last_write_time(path, error);
        const bool exists = !error;
        const auto size = exists ? std::filesystem::file_size(path, error) : 0;

        std::lock_guard lock(mutex_);
        // Time and size are compared only while the file exists, since they mean nothing
        // otherwise. loaded_ forces the first load even when there is no file.
        if (!loaded_ || path != path_ || exists != exists_ || (exists && (time != time_ || size != size_))) {
            reload(path, exists, time, size);
        }
        auto found = settings_.find(key);
        if (found == settings_.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    }

private:
    void reload(const std::filesystem::path& path, bool exists, std::filesystem::file_time_type time,
                std::uintmax_t size) {
        // The new state is recorded before the file is read, so a file that turns out to be broken
        // is neither parsed nor warned about again until it changes.
        loaded_ = true;
        path_ = path;
        exists_ = exists;
        time_ = time;
        size_ = size;
        // Emptied first, so that both early returns below leave an object without settings: values
        // from a file since deleted or broken do not linger.
        settings_ = nlohmann::json::object();
        if (!exists) {
            return;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        // The last argument turns exceptions off: bad JSON, an empty file included, comes back as
        // a discarded value, which is_object() then rejects.
        auto parsed = nlohmann::json::parse(contents.str(), nullptr, false);
        if (!in || !parsed.is_object()) {
            // The file's contents may hold secrets: only its path is logged.
            vccommon::VelLogger::logWithClassPrefix("Constants", "settingsFile()",
                                                    "Settings file " + path.string() +
                                                        " is not a readable JSON object; using other settings",
                                                    vccommon::LogLevel::warning());
            return;
        }
        settings_ = std::move(parsed);
    }

    std::mutex mutex_;
    bool loaded_ = false;
    std::filesystem::path path_;
    bool exists_ = false;
    std::filesystem::file_time_type time_{};
    std::uintmax_t size_ = 0;
    nlohmann::json settings_ = nlohmann::json::object();
};

SettingsFileCache& settingsFileCache() {
    // Never deleted, so settings can still be read while other static objects are being destroyed
    // at exit.
    static SettingsFileCache* cache = new SettingsFileCache();
    return *cache;
}

std::optional<std::string> configured(const Setting& setting) {
    // An empty variable falls through to the file, so it cannot be used to blank out a setting.
    if (auto value = foundation::ProcessInfo::environment(setting.environmentName); value && !value->empty()) {
        return value;
    }
    return settingsFileCache().value(setting.fileKey);
}

std::string resolve(const Setting& setting) { return configured(setting).value_or(setting.defaultValue); }

// Stored files were sealed with the placeholders, so they stay the fallback;
// a deployment that never set its own should hear about it once. Only the
// settings' names are logged, never a value.
std::string keyMaterial(const Setting& setting) {
    if (auto value = configured(setting)) {
        return *value;
    }
    static std::atomic<bool>* warned = new std::atomic<bool>(false);
    // exchange() returns the previous value, so only one of several threads arriving together
    // logs. The key and the IV share the flag: whichever falls back first gives the one warning,
    // which names both.
    if (!warned->exchange(true)) {
        vccommon::VelLogger::logWithClassPrefix(
            "Constants", "velLocalStorageKey()",
            "The local stores are sealed with the built-in placeholder key material; set VELORA_LOCAL_STORAGE_KEY "
            "and VELORA_LOCAL_STORAGE_IV (or \"velLocalStorageKey\" and \"velLocalStorageIV\" in the settings "
            "file) to keys of your own",
            vccommon::LogLevel::warning());
    }
    return setting.defaultValue;
}

}  // namespace

std::string Constants::supabaseKey() { return resolve(kSupabaseKey); }
std::string Constants::appGroup() { return resolve(kAppGroup); }
std::string Constants::velLocalStorageKey() { return keyMaterial(kLocalStorageKey); }
std::string Constants::velLocalStorageIV() { return keyMaterial(kLocalStorageIV); }
std::string Constants::sandboxURL() { return resolve(kSandboxURL); }
std::string Constants::productionURL() { return resolve(kProductionURL); }
std::string Constants::debugLogMailRecipient() { return resolve(kDebugLogMailRecipient); }

bool Constants::isAppExtension() {
    // The bundle can only settle the answer as true; a declared "0" does not overrule it.
    if (foundation::Bundle::main().isAppExtension()) {
        return true;
    }
    const std::string declared = foundation::lowercasedASCII(resolve(kAppExtension));
    return declared == "1" || declared == "true";
}

std::optional<bool> Constants::debugToolsEnabled() {
    const std::string value = foundation::lowercasedASCII(resolve(kDebugToolsEnabled));
    if (value == "1" || value == "true") {
        return true;
    }
    if (value == "0" || value == "false") {
        return false;
    }
    return std::nullopt;
}

std::filesystem::path Constants::settingsFile() {
    // Read straight from the environment and not through a Setting, because configured() needs
    // this path before it can look anything up in the file.
    if (auto path = foundation::ProcessInfo::environment("VELORA_SETTINGS_FILE"); path && !path->empty()) {
        return *path;
    }
    return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
           "settings.json";
}

}  // namespace vccore
