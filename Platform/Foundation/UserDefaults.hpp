#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Date.hpp"

namespace foundation {

// A persistent key-value store of JSON values, one file per suite at
// <application support>/Preferences/<suite>.json (mode 0600). Every instance
// naming the same suite, in the same application-support folder, shares one
// in-process store, loaded from disk on first use. Each change is written
// through with an atomic replace, so the file on disk is always a whole,
// earlier or later, state; a write that fails stays pending in memory and is
// retried by the next change or by synchronize(). Thread-safe.
//
// Values: booleans, integers, doubles, strings, arrays and objects as JSON;
// dates and bytes as tagged objects ({"$date": <microseconds since 1970>},
// {"$data": "<base64>"}), made by encode() and read by decodeDate()/decodeData().
//
// A suite file that is not a JSON object, or nests deeper than 256 levels, is
// damaged: it is renamed aside (<suite>.json.damaged-<microseconds>), reported
// on stderr, and the suite starts empty.
class UserDefaults {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The app's own suite, named by the main bundle's identifier ("standard"
    // when it has none or one unfit for a file name), resolved at each use.
    static UserDefaults& standard();

    // Throws NSError (domain "UserDefaults", code 1) unless the name is fit for
    // a file name: not empty, at most 200 characters, only letters, digits and
    // "._-", not starting with ".".
    explicit UserDefaults(std::string suiteName);
    // None where the constructor would throw.
    static std::optional<UserDefaults> suite(std::string suiteName);

    // The suite's name as resolved now.
    std::string suiteName() const;

    std::optional<nlohmann::json> object(const std::string& key) const;
    // A null value removes the key. A value nested deeper than 255 levels is
    // refused (NSError, domain "UserDefaults", code 2): the file could not
    // be read back; so is a key or text that is not UTF-8 (code 3): the file
    // could not be written.
    void set(const nlohmann::json& value, const std::string& key);
    void set(Date value, const std::string& key);
    void set(const Bytes& value, const std::string& key);
    void removeObject(const std::string& key);

    // Typed reads. A missing key, or a value of another kind, gives none.
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<Bytes> dataValue(const std::string& key) const;
    std::optional<Date> dateValue(const std::string& key) const;
    // These give false / 0 / 0.0 for a missing key. Numbers convert between
    // each other (doubles truncate toward zero), booleans read as 1 and 0, a
    // string reads as the number it spells in full, or as true for "true"/"yes"
    // (any case) and for a non-zero number.
    bool boolValue(const std::string& key) const;
    std::int64_t integerValue(const std::string& key) const;
    double doubleValue(const std::string& key) const;

    // Every key and value of the suite (dates and bytes tagged).
    nlohmann::json dictionaryRepresentation() const;

    // Empties the suite named `domainName` and deletes its file.
    void removePersistentDomain(const std::string& domainName);

    // Writes a pending change; true when the file holds the current state.
    bool synchronize();

    static nlohmann::json encode(Date date);
    static nlohmann::json encode(const Bytes& bytes);
    static std::optional<Date> decodeDate(const nlohmann::json& value);
    static std::optional<Bytes> decodeData(const nlohmann::json& value);

    // Test seam: forgets every in-process store, so the next use reads the
    // files afresh, as a new process would. A change whose write failed is
    // lost, as it would be in a crash.
    static void resetStoresForTesting();

private:
    struct StandardSuite {};
    explicit UserDefaults(StandardSuite);

    bool isStandard_ = false;
    std::string suiteName_;
};

}  // namespace foundation
