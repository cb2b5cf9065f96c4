#pragma once

// A real user database file in a scratch folder holding a number of
// installation rows, for the benchmarks of the screens and reads that show
// them. One database per row count is made once and kept for the run.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "support/FixedUserDatabase.hpp"

namespace vcbench {

class SeededInstallations {
public:
    explicit SeededInstallations(int rows) : rows_(rows) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-bench-rows-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        database_ = std::make_shared<powersync::PowerSyncDatabase>(
            powersync::Schema{{VelUserCore::Installation::table()}}, (dir_ / "user.sqlite").string());
        use();
        std::vector<VelUserCore::Installation> records;
        records.reserve(static_cast<std::size_t>(rows));
        const auto created = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);
        for (int i = 0; i < rows; ++i) {
            VelUserCore::Installation record;
            record.id = "5B1C2F7E-0000-4000-8000-" + std::to_string(100'000'000'000 + i);
            record.createdAt = created + foundation::Date::Duration(i * 1'000'000LL);
            record.velUserId = "user-" + std::to_string(i % 97);
            record.appVersion = "4.2." + std::to_string(i % 10);
            record.appleAppID = 1'234'567'890 + i;
            record.appleATTConsent = i % 2 == 0 ? "authorized" : "denied";
            record.appleIDFV = "IDFV-" + std::to_string(i);
            record.oneSignalID = "os-" + std::to_string(i);
            record.firebaseAppInstanceID = "fb-" + std::to_string(i);
            records.push_back(std::move(record));
        }
        vc::VelDatabase::shared().localUpsert(records);
    }
    ~SeededInstallations() {
        database_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    SeededInstallations(const SeededInstallations&) = delete;
    SeededInstallations& operator=(const SeededInstallations&) = delete;

    // Puts this database into the accessor slot, for the reads that follow.
    void use() const {
        InjectedValues::userDatabaseAccessing().set(std::make_shared<vctest::FixedUserDatabase>(database_));
    }
    std::size_t rows() const { return static_cast<std::size_t>(rows_); }

private:
    int rows_;
    std::filesystem::path dir_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

// The database of `rows` installations, made on first use and put into the
// slot for the benchmark that asks for it.
inline const SeededInstallations& seededInstallations(int rows) {
    static auto& databases = *new std::map<int, std::unique_ptr<SeededInstallations>>();
    auto& database = databases[rows];
    if (!database) {
        database = std::make_unique<SeededInstallations>(rows);
    }
    database->use();
    return *database;
}

}  // namespace vcbench
