#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PowerSync/Queries.hpp"

namespace vctest {

// A query interface that runs nothing: it records each statement with its
// parameters and each lock or transaction, finds no rows, and lets a test
// make chosen statements fail.
class RecordingQueries : public powersync::Queries {
public:
    struct Call {
        std::string kind;  // "execute", "query" or "writeTransaction"
        std::string sql;
        powersync::Parameters parameters;
    };

    // Called before each execute; throw from it to fail the statement.
    std::function<void(const std::string& sql)> onExecute;

    std::int64_t execute(const std::string& sql, const powersync::Parameters& parameters = {}) override {
        record({"execute", sql, parameters});
        if (onExecute) {
            onExecute(sql);
        }
        return 0;
    }
    void query(const std::string& sql, const powersync::Parameters& parameters,
               const powersync::RowVisitor&) override {
        record({"query", sql, parameters});
    }
    void runLocked(powersync::LockKind kind, const std::function<void(powersync::ConnectionContext&)>& body) override {
        if (kind != powersync::LockKind::writeTransaction) {
            throw std::logic_error("only write transactions are expected");
        }
        record({"writeTransaction", {}, {}});
        body(*this);
    }
    powersync::WatchSubscription watchChanges(const std::string&, const powersync::Parameters&,
                                              powersync::WatchHandlers) override {
        throw std::logic_error("no watches here");
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> statements() const {
        std::vector<std::string> texts;
        for (const Call& call : calls()) {
            texts.push_back(call.kind == "writeTransaction" ? "<writeTransaction>" : call.sql);
        }
        return texts;
    }

private:
    void record(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace vctest
