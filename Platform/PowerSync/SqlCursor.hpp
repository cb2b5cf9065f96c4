#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace powersync {

// The current row of a query, handed to row mappers. Valid only inside the
// mapper call that receives it.
//
// Every getter takes a column index (0-based) or a column name. NULL gives an
// empty optional, except in getString and getInt64, which throw. A value of
// the wrong kind throws rather than being silently converted: the integer and
// boolean getters take integers only, the double getter integers and reals;
// the text getters also give numbers in SQLite's text form. An unknown column
// name or an index out of range throws. All throws are SqliteError.
class SqlCursor {
public:
    explicit SqlCursor(sqlite3_stmt* statement);
    ~SqlCursor();
    SqlCursor(const SqlCursor&) = delete;
    SqlCursor& operator=(const SqlCursor&) = delete;

    int columnCount() const { return columnCount_; }
    // Different for every cursor of the process, so a row mapper that keeps
    // state across calls can tell the first row of a new run of a statement
    // (whose columns may differ) from the next row of the same run.
    std::uint64_t serial() const { return serial_; }
    const std::string& columnName(int index) const;
    // Each result column's name with its index; when names repeat, the first.
    const std::unordered_map<std::string, int>& columnNames() const;
    std::optional<int> columnIndex(std::string_view name) const;

    bool isNull(int index) const;
    std::string getString(int index) const;
    std::optional<std::string> getStringOptional(int index) const;
    std::int64_t getInt64(int index) const;
    std::optional<std::int64_t> getIntOptional(int index) const;
    std::optional<bool> getBooleanOptional(int index) const;
    std::optional<double> getDoubleOptional(int index) const;

    bool isNull(std::string_view name) const { return isNull(requireIndex(name)); }
    std::string getString(std::string_view name) const { return getString(requireIndex(name)); }
    std::optional<std::string> getStringOptional(std::string_view name) const {
        return getStringOptional(requireIndex(name));
    }
    std::int64_t getInt64(std::string_view name) const { return getInt64(requireIndex(name)); }
    std::optional<std::int64_t> getIntOptional(std::string_view name) const {
        return getIntOptional(requireIndex(name));
    }
    std::optional<bool> getBooleanOptional(std::string_view name) const {
        return getBooleanOptional(requireIndex(name));
    }
    std::optional<double> getDoubleOptional(std::string_view name) const {
        return getDoubleOptional(requireIndex(name));
    }

private:
    struct Names;

    int requireIndex(std::string_view name) const;
    int checkedType(int index) const;
    [[noreturn]] void throwMismatch(int index, int actualType, const char* wanted) const;
    const Names& names() const;

    sqlite3_stmt* statement_;
    int columnCount_;
    std::uint64_t serial_;
    mutable std::unique_ptr<Names> names_;
};

}  // namespace powersync
