/*
 * Reads the row a statement currently stands on, through SQLite's column functions. The getters
 * first pass checkedType, which rejects a bad index and gives the stored type, and then fetch the
 * value or throw. The cursor neither steps nor finalizes the statement, so one cursor serves each
 * row in turn while its owner steps, and the statement must outlive it.
 */
#include "PowerSync/SqlCursor.hpp"

#include <sqlite3.h>

#include <atomic>

#include "PowerSync/SqliteError.hpp"

namespace powersync {

// Column names are looked up only when a mapper asks for them, once per query.
struct SqlCursor::Names {
    std::vector<std::string> ordered;
    std::unordered_map<std::string, int> byName;
};

namespace {

const char* kindName(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "NULL";
    }
}

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the old value, so the first serial is 1 and 0 is never an early cursor's.
    // Relaxed order is enough because only uniqueness matters, not the order of other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SqlCursor::SqlCursor(sqlite3_stmt* statement)
    : statement_(statement), columnCount_(sqlite3_column_count(statement)), serial_(nextSerial()) {}

// Defined here because destroying the unique_ptr needs the complete Names, which the header only
// declares.
SqlCursor::~SqlCursor() = default;

const SqlCursor::Names& SqlCursor::names() const {
    if (!names_) {
        auto names = std::make_unique<Names>();
        names->ordered.reserve(static_cast<std::size_t>(columnCount_));
        for (int i = 0; i < columnCount_; ++i) {
            const char* name = sqlite3_column_name(statement_, i);
            names->ordered.emplace_back(name ? name : "");
            // emplace leaves an existing key alone: for result columns a, b, a the map holds a=0
            // and b=1, while ordered keeps three entries.
            names->byName.emplace(names->ordered.back(), i);
        }
        // Stored only once filled, so an exception on the way leaves the cache empty and the next
        // call starts again.
        names_ = std::move(names);
    }
    return *names_;
}

const std::string& SqlCursor::columnName(int index) const {
    // Called for its range check alone; the vector access below has none.
    checkedType(index);
    return names().ordered[static_cast<std::size_t>(index)];
}

const std::unordered_map<std::string, int>& SqlCursor::columnNames() const { return names().byName; }

std::optional<int> SqlCursor::columnIndex(std::string_view name) const {
    const auto& byName = names().byName;
    auto found = byName.find(std::string(name));
    if (found == byName.end()) return std::nullopt;
    return found->second;
}

int SqlCursor::requireIndex(std::string_view name) const {
    auto index = columnIndex(name);
    if (!index) throw SqliteError("no such column in the result: " + std::string(name), SQLITE_RANGE);
    return *index;
}

int SqlCursor::checkedType(int index) const {
    if (index < 0 || index >= columnCount_) {
        throw SqliteError("column index " + std::to_string(index) + " out of range (the result has " +
                              std::to_string(columnCount_) + " columns)",
                          SQLITE_RANGE);
    }
    return sqlite3_column_type(statement_, index);
}

// The index must have passed checkedType already, since the name is fetched without a range check.
void SqlCursor::throwMismatch(int index, int actualType, const char* wanted) const {
    throw SqliteError("column " + names().ordered[static_cast<std::size_t>(index)] + " holds " +
                          kindName(actualType) + ", not " + wanted,
                      SQLITE_MISMATCH);
}

bool SqlCursor::isNull(int index) const { return checkedType(index) == SQLITE_NULL; }

std::optional<std::string> SqlCursor::getStringOptional(int index) const {
    if (checkedType(index) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    // Asked after the text call, so that it counts the bytes of the UTF-8 form: the integer 42
    // gives 2. Using the length also keeps text that contains a zero byte whole.
    int length = sqlite3_column_bytes(statement_, index);
    return std::string(text ? text : "", static_cast<std::size_t>(length));
}

std::string SqlCursor::getString(int index) const {
    auto value = getStringOptional(index);
    if (!value) throwMismatch(index, SQLITE_NULL, "text");
    return std::move(*value);
}

std::optional<std::int64_t> SqlCursor::getIntOptional(int index) const {
    int type = checkedType(index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) throwMismatch(index, type, "an integer");
    return sqlite3_column_int64(statement_, index);
}

std::int64_t SqlCursor::getInt64(int index) const {
    auto value = getIntOptional(index);
    if (!value) throwMismatch(index, SQLITE_NULL, "an integer");
    return *value;
}

std::optional<bool> SqlCursor::getBooleanOptional(int index) const {
    int type = checkedType(index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) throwMismatch(index, type, "a boolean");
    return sqlite3_column_int64(statement_, index) != 0;
}

std::optional<double> SqlCursor::getDoubleOptional(int index) const {
    int type = checkedType(index);
    if (type == SQLITE_NULL) return std::nullopt;
    // Integers count as numbers because a column with INTEGER or NUMERIC affinity stores 2.0 as
    // the integer 2. Beyond 2^53 an integer may be rounded to the nearest double.
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) throwMismatch(index, type, "a number");
    return sqlite3_column_double(statement_, index);
}

}  // namespace powersync
