#pragma once

// What the database benchmarks share: a scratch folder, raw SQLite
// connections set up as the database sets up its write connection, and the
// process's peak memory.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace bench {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// A raw connection on `path` (created when missing), in write-ahead logging
// with full sync, as the database's write connection runs.
inline sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
          db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db);
    return db;
}

inline void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

// The text stays the caller's: it must outlive the statement's step.
inline void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text) {
        bindText(statement, index, *text);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

inline std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The process's resident memory now and at its peak since the last
// resetPeakMemory(), in bytes (Linux; 0 where /proc says nothing).
inline std::size_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}
inline std::size_t residentBytes() { return statusBytes("VmRSS"); }
inline std::size_t peakResidentBytes() { return statusBytes("VmHWM"); }
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Peak memory that a piece of work adds to what the process held when it began.
class PeakMemory {
public:
    void start() {
        resetPeakMemory();
        base_ = residentBytes();
    }
    void stop() {
        const std::size_t peak = peakResidentBytes();
        added_ = std::max(added_, peak > base_ ? peak - base_ : 0);
        peak_ = std::max(peak_, peak);
    }
    double addedMB() const { return static_cast<double>(added_) / (1024.0 * 1024.0); }
    double peakMB() const { return static_cast<double>(peak_) / (1024.0 * 1024.0); }

private:
    std::size_t base_ = 0;
    std::size_t added_ = 0;
    std::size_t peak_ = 0;
};

}  // namespace bench
