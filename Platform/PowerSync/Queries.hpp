#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "PowerSync/ConnectionContext.hpp"
#include "PowerSync/WatchStream.hpp"
#include "PowerSync/WatchSubscription.hpp"

namespace powersync {

enum class LockKind { readLock, writeLock, readTransaction, writeTransaction };

// What a watch is built from; see Queries::watchChanges.
struct WatchHandlers {
    // Runs the query and returns what hands its result to the subscriber.
    // The two steps are apart so that a watch cancelled while its query runs
    // delivers nothing.
    std::function<std::function<void()>()> query;
    // The query failed; the watch has ended.
    std::function<void(std::exception_ptr)> onError;
    // The database closed; the watch has ended.
    std::function<void()> onEnd;
};

// The full query interface of a database: statements, locks, transactions
// and watches.
//
// Reads outside a lock or transaction run on a read connection, beside any
// write. Writes run one at a time on the write connection. A body sees a
// context bound to its connection, valid until the body returns; using the
// database's own write calls from inside a write body is an error (it would
// wait for itself), reported as SqliteError code 21.
class Queries : public ConnectionContext {
public:
    // A body on a read connection of its own, outside a transaction.
    template <class Body>
    auto readLock(Body&& body) {
        return runWith(LockKind::readLock, std::forward<Body>(body));
    }
    // A body holding the write connection, outside a transaction: each
    // statement commits on its own.
    template <class Body>
    auto writeLock(Body&& body) {
        return runWith(LockKind::writeLock, std::forward<Body>(body));
    }
    // A body in a read transaction: every query sees one snapshot.
    template <class Body>
    auto readTransaction(Body&& body) {
        return runWith(LockKind::readTransaction, std::forward<Body>(body));
    }
    // A body in a write transaction: committed when the body returns, rolled
    // back when it throws (the exception then propagates).
    template <class Body>
    auto writeTransaction(Body&& body) {
        return runWith(LockKind::writeTransaction, std::forward<Body>(body));
    }

    // Watches a query: delivers its rows once, then again after every commit
    // that changed a table the query reads (as found when the statement is
    // prepared). Commits that come within the throttle interval of the first
    // change are delivered together, as one result. Nothing is delivered for
    // rolled-back work. Results arrive on the database's watch thread, one
    // callback at a time, with no lock held: a callback may use the database,
    // start or cancel watches. A failing query or mapper ends the watch after
    // `onError` (logged when there is none). Throws SqliteError at once when
    // the statement cannot be prepared.
    template <class Mapper, class Row = std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>>
    WatchSubscription watch(std::string sql, Parameters parameters, Mapper mapper,
                            std::type_identity_t<std::function<void(std::vector<Row>)>> onResult,
                            std::function<void(std::exception_ptr)> onError = {}) {
        auto deliverTo = std::make_shared<std::function<void(std::vector<Row>)>>(std::move(onResult));
        WatchHandlers handlers;
        handlers.query = rowsQuery<Row>(sql, parameters, std::move(mapper), [deliverTo](std::vector<Row>&& rows) {
            (*deliverTo)(std::move(rows));
        });
        handlers.onError = std::move(onError);
        return watchChanges(sql, parameters, std::move(handlers));
    }

    // The same watch as a blocking sequence of results (see WatchStream).
    template <class Mapper, class Row = std::decay_t<std::invoke_result_t<Mapper&, const SqlCursor&>>>
    WatchStream<Row> watchStream(std::string sql, Parameters parameters, Mapper mapper) {
        auto state = std::make_shared<typename WatchStream<Row>::State>();
        WatchHandlers handlers;
        handlers.query = rowsQuery<Row>(sql, parameters, std::move(mapper),
                                        [state](std::vector<Row>&& rows) { state->push(std::move(rows)); });
        handlers.onError = [state](std::exception_ptr error) { state->fail(std::move(error)); };
        handlers.onEnd = [state] { state->end(); };
        auto subscription = watchChanges(sql, parameters, std::move(handlers));
        return WatchStream<Row>(std::move(state), std::move(subscription));
    }

    // The primitives the templates above are built on.
    virtual void runLocked(LockKind kind, const std::function<void(ConnectionContext&)>& body) = 0;
    virtual WatchSubscription watchChanges(const std::string& sql, const Parameters& parameters,
                                           WatchHandlers handlers) = 0;

private:
    template <class Body>
    auto runWith(LockKind kind, Body&& body) {
        using Result = std::invoke_result_t<Body&, ConnectionContext&>;
        if constexpr (std::is_void_v<Result>) {
            runLocked(kind, [&](ConnectionContext& context) { body(context); });
        } else {
            std::optional<Result> result;
            runLocked(kind, [&](ConnectionContext& context) { result.emplace(body(context)); });
            return std::move(*result);
        }
    }

    template <class Row, class Mapper, class Deliver>
    std::function<std::function<void()>()> rowsQuery(std::string sql, Parameters parameters, Mapper mapper,
                                                    Deliver deliver) {
        // A re-run usually gives about as many rows as the run before: room
        // for them is made at once (and given back when mostly unused). Runs
        // of one watch never overlap.
        return [this, sql = std::move(sql), parameters = std::move(parameters), mapper = std::move(mapper),
                deliver = std::move(deliver), lastRowCount = std::size_t{0}]() mutable -> std::function<void()> {
            auto rows = std::make_shared<std::vector<Row>>();
            rows->reserve(lastRowCount);
            query(sql, parameters, [&](const SqlCursor& cursor) {
                rows->push_back(mapper(cursor));
                return true;
            });
            lastRowCount = rows->size();
            if (rows->size() < rows->capacity() / 2) rows->shrink_to_fit();
            return [rows, deliver] { deliver(std::move(*rows)); };
        };
    }
};

}  // namespace powersync
