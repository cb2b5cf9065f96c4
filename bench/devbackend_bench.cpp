// A read (by one id and by a list of ids) and a write of one row by id, through the local backend's REST
// routes as its owner, at 1k and 100k rows in the table (most of them other
// users'); beside them raw SQLite finding and parsing the same row by key.
// A request by id should cost about the same at both sizes.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "tools/devbackend/Server.hpp"

namespace {

std::string rowId(int i) { return "device-" + std::to_string(i); }

// Another user's id for row i; a few users own most rows.
std::string otherUser(int i) {
    auto suffix = std::to_string(100000000000 + i % 50);
    return "00000000-0000-4000-8000-" + suffix.substr(suffix.size() - 12);
}

nlohmann::json deviceRow(int i, const std::string& owner) {
    return {{"id", rowId(i)}, {"user_id", owner}, {"device_name", "Phone " + std::to_string(i)},
            {"os_type", "linux"}, {"push_token", "token-" + std::to_string(i)}};
}

// One backend per table size, seeded once; the row in the middle is the
// signed-in user's.
struct SeededBackend {
    explicit SeededBackend(int rows) : target(rowId(rows / 2)) {
        server.start();
        httplib::Client http(server.url());
        auto signUp = http.Post("/auth/v1/signup", {{"apikey", server.settings().anonKey}}, R"({"data":{}})",
                                "application/json");
        if (!signUp || signUp->status != 200) throw std::runtime_error("sign-up failed");
        auto session = nlohmann::json::parse(signUp->body);
        token = session["access_token"];
        const std::string user = session["user"]["id"];
        for (int start = 0; start < rows; start += 5000) {
            auto batch = nlohmann::json::array();
            for (int i = start; i < std::min(rows, start + 5000); ++i) {
                batch.push_back(deviceRow(i, i == rows / 2 ? user : otherUser(i)));
            }
            auto seeded = http.Post("/admin/v1/rows/vel_user_core/device", {{"x-admin-key", server.settings().adminKey}},
                                    batch.dump(), "application/json");
            if (!seeded || seeded->status != 200) throw std::runtime_error("seeding failed");
        }
        client = std::make_unique<httplib::Client>(server.url());
        client->set_keep_alive(true);
        // Headers and body leave in two writes; waiting for the delayed
        // acknowledgement of the first would be all a write measures.
        client->set_tcp_nodelay(true);
        headers = {{"apikey", server.settings().anonKey},
                   {"Authorization", "Bearer " + token},
                   {"Accept-Profile", "vel_user_core"},
                   {"Content-Profile", "vel_user_core"}};
    }

    devbackend::Server server;
    std::string target;
    std::string token;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers headers;
};

SeededBackend& backend(int rows) {
    static std::map<int, std::unique_ptr<SeededBackend>> backends;
    auto& slot = backends[rows];
    if (!slot) slot = std::make_unique<SeededBackend>(rows);
    return *slot;
}

// Reads `path` again and again, as the row's owner, parsing each answer.
template <class Backend>
void readRepeatedly(benchmark::State& state, Backend& b, const std::string& path) {
    for (auto _ : state) {
        auto result = b.client->Get(path, b.headers);
        if (!result || result->status != 200 || result->body.size() < 10) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(nlohmann::json::parse(result->body));
    }
}

void BM_BackendReadById(benchmark::State& state) {
    auto& b = backend(static_cast<int>(state.range(0)));
    readRepeatedly(state, b, "/rest/v1/device?select=*&id=eq." + b.target);
}

void BM_BackendReadByIdList(benchmark::State& state) {
    auto& b = backend(static_cast<int>(state.range(0)));
    readRepeatedly(state, b, "/rest/v1/device?select=*&id=in.(device-1," + b.target + ",device-3)");
}

void BM_BackendUpdateById(benchmark::State& state) {
    auto& b = backend(static_cast<int>(state.range(0)));
    const auto path = "/rest/v1/device?id=eq." + b.target;
    int n = 0;
    for (auto _ : state) {
        auto result =
            b.client->Patch(path, b.headers, nlohmann::json{{"device_name", "Renamed " + std::to_string(++n)}}.dump(),
                            "application/json");
        if (!result || result->status != 204) {
            state.SkipWithError("update failed");
            break;
        }
    }
}

// Raw SQLite with the rows as JSON text under a unique key, as the backend
// stores them, finding and parsing the one row.
void BM_RawSqliteReadById(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE rows(seq INTEGER PRIMARY KEY, row_key TEXT UNIQUE, data TEXT NOT NULL)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rows(row_key, data) VALUES (?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < rows; ++i) {
        auto key = rowId(i);
        auto data = deviceRow(i, otherUser(i)).dump();
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, data.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM rows WHERE row_key = ?", -1, &select, nullptr);
    const auto target = rowId(rows / 2);
    for (auto _ : state) {
        sqlite3_bind_text(select, 1, target.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(select) != SQLITE_ROW) {
            state.SkipWithError("row missing");
            break;
        }
        benchmark::DoNotOptimize(
            nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}

// The work happens on the server's threads: wall time is the figure.
BENCHMARK(BM_BackendReadById)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BackendReadByIdList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BackendUpdateById)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawSqliteReadById)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
