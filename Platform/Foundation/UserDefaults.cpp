/*
 * Keeps key-value settings in one JSON file per suite and serves them from memory after the first
 * access. Calls resolve the suite name through storeFor() to a shared Store, so separate
 * UserDefaults objects naming one suite see the same values. Reads copy out under the store's
 * lock; a change edits the values in memory, raises a version number, then writes the whole object
 * to disk on the calling thread. The typed getters convert what object() returns and fall back to
 * none, false or 0 when nothing fits. Dates and bytes are stored as small tagged objects.
 */
#include "Foundation/UserDefaults.hpp"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "Foundation/AsciiCase.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Bundle.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "Foundation/JsonNesting.hpp"
#include "Foundation/SaturatingCast.hpp"

namespace foundation {

namespace {

// JSON has no date or byte type, so each is stored as an object whose only key is its tag.
// Changing a tag makes values already on disk undecodable.
constexpr const char* kDateTag = "$date";
constexpr const char* kDataTag = "$data";
constexpr const char* kStandardFallbackName = "standard";

// The name becomes a file name in storeFor(), so path separators are refused, and the ban on a
// leading dot rules out ".." as well as hidden files. "com.example.app" passes; "a/b" and
// ".hidden" do not.
bool isValidSuiteName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') {
        return false;
    }
    // Taken as unsigned char because std::isalnum is undefined for negative values, which a plain
    // char may hold for non-ASCII bytes.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Deeper than this, a stored value is no setting: reading or writing it would
// recurse that deep (copies and serialisation are recursive), so such a file
// is damaged and such a value is refused.
constexpr std::size_t kMaxNestingDepth = kMaxJsonNesting;

// A suite file we cannot take as it is: moved aside (so the next write does
// not destroy what a person may still recover) and reported; the suite then
// starts empty.
void setDamagedFileAside(const std::filesystem::path& file, const std::string& reason) {
    auto aside = file;
    // The microsecond timestamp keeps a later damaged file from replacing one set aside earlier.
    aside += ".damaged-" + std::to_string(Date::now().microsecondsSince1970());
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    std::clog << "UserDefaults: " << file.filename().string() << " " << reason << "; "
              << (error ? "it could not be moved aside (" + error.message() + ")"
                        : "kept aside as " + aside.filename().string())
              << "; the suite starts empty\n";
}

// One suite's state. `mutex` guards the values; `writeMutex` orders the file
// writes, so readers never wait for the disk and a later state is never
// overwritten by an earlier one.
struct Store {
    explicit Store(std::filesystem::path file) : file(std::move(file)) {}

    const std::filesystem::path file;
    std::mutex mutex;
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
    // Version counts changes in memory, persistedVersion the latest one on disk. They differ
    // exactly while a change is unwritten, for example after a failed write.
    std::uint64_t version = 0;
    std::uint64_t persistedVersion = 0;
    std::mutex writeMutex;

    // The caller must hold `mutex`. The file is read at most once per Store, so edits made to it
    // from outside later go unseen.
    void loadLocked() {
        if (loaded) {
            return;
        }
        // Set before reading, so a missing or damaged file also counts as loaded and the suite
        // simply stays empty instead of being tried again on each access.
        loaded = true;
        std::ifstream input(file, std::ios::binary);
        if (!input) {
            return;
        }
        std::stringstream buffer;
        buffer << input.rdbuf();
        input.close();
        const std::string text = buffer.str();
        // The file is only ever replaced whole, so a file that does not parse,
        // or nests deeper than we ever write, was not written by us; it is
        // set aside rather than partly trusted.
        auto parsed = parseJsonWithinNesting(text, kMaxNestingDepth);
        if (parsed.tooDeep) {
            setDamagedFileAside(file, "nests deeper than " + std::to_string(kMaxNestingDepth) + " levels");
            return;
        }
        if (!parsed.value.is_object()) {
            setDamagedFileAside(file, "is not a JSON object");
            return;
        }
        values = std::move(parsed.value);
    }

    nlohmann::json snapshot() {
        std::lock_guard lock(mutex);
        loadLocked();
        return values;
    }

    std::optional<nlohmann::json> value(const std::string& key) {
        std::lock_guard lock(mutex);
        loadLocked();
        auto it = values.find(key);
        if (it == values.end()) {
            return std::nullopt;
        }
        // Returns a copy, since a reference into `values` could be changed by another thread once
        // the lock is released.
        return *it;
    }

    // Runs `apply` on the values under the lock; it returns whether it altered anything, and false
    // skips the write. The change stays in memory even when the write fails, and the version gap
    // makes the next change or synchronize() try again.
    template <typename Change>
    void change(Change&& apply) {
        {
            std::lock_guard lock(mutex);
            loadLocked();
            if (!apply(values)) {
                return;
            }
            ++version;
        }
        // Called after `mutex` is released: persist() takes writeMutex first and then `mutex`,
        // which is not recursive, so calling it with the lock held would deadlock.
        persist();
    }

    bool persist() {
        std::lock_guard writeLock(writeMutex);
        std::string contents;
        std::uint64_t writing = 0;
        {
            std::lock_guard lock(mutex);
            // Another thread may already have written this state while we waited for writeMutex. A
            // store that was never loaded has both numbers at 0, so it stops here and does not
            // write its empty object over the existing file.
            if (persistedVersion == version) {
                return true;
            }
            contents = values.dump();
            // Remembers which state `contents` holds, because changes may arrive during the disk
            // write. If 4 is being written when a change makes it 5, persistedVersion becomes 4,
            // this call returns false, and the thread that made change 5 writes it next.
            writing = version;
        }
        try {
            writeFileAtomically(file, contents);
        } catch (const Error&) {
            return false;
        }
        std::lock_guard lock(mutex);
        persistedVersion = writing;
        return persistedVersion == version;
    }

    // Holding writeMutex throughout keeps a write under way from bringing the file back after it
    // is removed.
    void removeEverything() {
        std::lock_guard writeLock(writeMutex);
        std::lock_guard lock(mutex);
        // Marked as loaded so that later reads start from the empty object and do not go back to
        // the file.
        loaded = true;
        values = nlohmann::json::object();
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        ++version;
        // Equal versions leave nothing to write, so synchronize() does not recreate the file; the
        // next real change does.
        persistedVersion = version;
    }
};

std::mutex registryMutex;
std::map<std::filesystem::path, std::shared_ptr<Store>>& registry() {
    // Allocated and never destroyed, so the map remains usable by code that runs during static
    // destruction at exit.
    static auto& stores = *new std::map<std::filesystem::path, std::shared_ptr<Store>>();
    return stores;
}

std::shared_ptr<Store> storeFor(const std::string& suiteName) {
    std::filesystem::path folder =
        FileManager::defaultManager().url(SearchPathDirectory::applicationSupport) / "Preferences";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::path file = folder / (suiteName + ".json");
    std::lock_guard lock(registryMutex);
    // Keyed by full path, not suite name: after the application support root is changed, the same
    // suite gets a different Store and file.
    auto& slot = registry()[file];
    if (!slot) {
        slot = std::make_shared<Store>(file);
    }
    return slot;
}

std::optional<std::int64_t> integerFromText(const std::string& text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12" gives 12, while "12abc", " 12", "+12" and values
    // outside int64 give none.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> doubleFromText(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults& defaults = *new UserDefaults(StandardSuite{});
    return defaults;
}

UserDefaults::UserDefaults(StandardSuite) : isStandard_(true) {}

UserDefaults::UserDefaults(std::string suiteName) : suiteName_(std::move(suiteName)) {
    if (!isValidSuiteName(suiteName_)) {
        throw NSError("UserDefaults", 1, "Invalid suite name");
    }
}

std::optional<UserDefaults> UserDefaults::suite(std::string suiteName) {
    if (!isValidSuiteName(suiteName)) {
        return std::nullopt;
    }
    return UserDefaults(std::move(suiteName));
}

std::string UserDefaults::suiteName() const {
    if (!isStandard_) {
        return suiteName_;
    }
    // Looked up on each call. A missing identifier, or one unfit as a file name, falls back to the
    // fixed name.
    auto identifier = Bundle::main().identifier();
    return identifier && isValidSuiteName(*identifier) ? *identifier : kStandardFallbackName;
}

std::optional<nlohmann::json> UserDefaults::object(const std::string& key) const {
    return storeFor(suiteName())->value(key);
}

void UserDefaults::set(const nlohmann::json& value, const std::string& key) {
    if (value.is_null()) {
        removeObject(key);
        return;
    }
    // The suite's own object is one level more: past the limit, the next
    // start would find the file damaged and lose every value in it.
    if (jsonNestingDepth(value, kMaxNestingDepth) >= kMaxNestingDepth) {
        throw NSError("UserDefaults", 2,
                      "The value for \"" + key + "\" nests deeper than " + std::to_string(kMaxNestingDepth - 1) +
                          " levels");
    }
    // A text that is not UTF-8 cannot be written as JSON: taken in, it would
    // make every later write of the suite fail.
    try {
        (void)nlohmann::json{{key, value}}.dump();
    } catch (const nlohmann::json::type_error&) {
        throw NSError("UserDefaults", 3, "The value or key is not valid UTF-8");
    }
    storeFor(suiteName())->change([&](nlohmann::json& values) {
        auto it = values.find(key);
        // An equal value costs no disk write. JSON numbers compare across types, so setting 1.0
        // over a stored 1 keeps the integer.
        if (it != values.end() && *it == value) {
            return false;
        }
        values[key] = value;
        return true;
    });
}

void UserDefaults::set(Date value, const std::string& key) { set(encode(value), key); }

void UserDefaults::set(const Bytes& value, const std::string& key) { set(encode(value), key); }

void UserDefaults::removeObject(const std::string& key) {
    storeFor(suiteName())->change([&](nlohmann::json& values) { return values.erase(key) > 0; });
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    auto value = object(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<UserDefaults::Bytes> UserDefaults::dataValue(const std::string& key) const {
    auto value = object(key);
    return value ? decodeData(*value) : std::nullopt;
}

std::optional<Date> UserDefaults::dateValue(const std::string& key) const {
    auto value = object(key);
    return value ? decodeDate(*value) : std::nullopt;
}

bool UserDefaults::boolValue(const std::string& key) const {
    auto value = object(key);
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0;
    }
    if (value->is_string()) {
        const std::string text = lowercasedASCII(value->get<std::string>());
        if (text == "true" || text == "yes") {
            return true;
        }
        // Other texts count by their number: "1" is true, while "0.0" and "no" are false.
        auto number = doubleFromText(text);
        return number && *number != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerValue(const std::string& key) const {
    auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        return saturatingInt64(value->get<double>());
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Tried before the double so that large integers stay exact: "9007199254740993" would lose
        // its last digit as a double. "2.9" falls through and gives 2, and a text past int64's
        // range is clamped.
        if (auto integer = integerFromText(text)) {
            return *integer;
        }
        if (auto number = doubleFromText(text)) {
            return saturatingInt64(*number);
        }
    }
    return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
    auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        return doubleFromText(value->get<std::string>()).value_or(0);
    }
    return 0;
}

// A copy of the suite's values in which dates and bytes are still in their tagged form.
nlohmann::json UserDefaults::dictionaryRepresentation() const { return storeFor(suiteName())->snapshot(); }

void UserDefaults::removePersistentDomain(const std::string& domainName) {
    if (!isValidSuiteName(domainName)) {
        return;
    }
    // Acts on the suite named by the argument, not on this object's own.
    storeFor(domainName)->removeEverything();
}

// Retries a write that failed earlier; true at once when nothing is pending.
bool UserDefaults::synchronize() { return storeFor(suiteName())->persist(); }

nlohmann::json UserDefaults::encode(Date date) {
    return nlohmann::json{{kDateTag, date.microsecondsSince1970()}};
}

nlohmann::json UserDefaults::encode(const Bytes& bytes) { return nlohmann::json{{kDataTag, base64Encode(bytes)}}; }

std::optional<Date> UserDefaults::decodeDate(const nlohmann::json& value) {
    // Exactly one key is required, so an ordinary dictionary that happens to contain the tag among
    // other keys is not read as a date.
    if (!value.is_object() || value.size() != 1) {
        return std::nullopt;
    }
    auto it = value.find(kDateTag);
    if (it == value.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return Date::fromMicrosecondsSince1970(it->get<std::int64_t>());
}

std::optional<UserDefaults::Bytes> UserDefaults::decodeData(const nlohmann::json& value) {
    if (!value.is_object() || value.size() != 1) {
        return std::nullopt;
    }
    auto it = value.find(kDataTag);
    if (it == value.end() || !it->is_string()) {
        return std::nullopt;
    }
    return base64Decode(it->get_ref<const std::string&>());
}

void UserDefaults::resetStoresForTesting() {
    std::lock_guard lock(registryMutex);
    // Drops the cached stores, so the next access builds a new one and reads its file again. A
    // call still holding the old shared_ptr finishes on the old Store.
    registry().clear();
}

}  // namespace foundation
