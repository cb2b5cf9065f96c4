#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "PowerSync/Queries.hpp"
#include "PowerSync/WatchSubscription.hpp"
#include "Runtime/Task.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/database/TableRowSetReader.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vc {

namespace detail {

// Logs a failed watch of `typeName` through the module logger; a
// cancellation ends the watch silently.
void reportObserverFailure(std::string_view typeName, const std::exception_ptr& error);

}  // namespace detail

// Keeps a live watch on T's table (or on a query of the caller's own) and
// publishes each result that differs from the one before.
//
// The watch starts when the observer is created, on the shared pool: it first
// reads the whole table and keeps that result without publishing it, so
// `values()` sends changes only; a caller that wants the current rows reads
// them first. Results equal to the last one (same records in the same order)
// are not sent. Values arrive on the database's watch thread. A result with
// a row that cannot be decoded is not sent: the failure is logged (once until
// a result decodes again) and the watch goes on, so the next change that
// leaves every row decodable is published. Any other failing watch is logged
// once and then sends nothing more; there is no retry. Destroying the
// observer cancels its watch.
template <vccommon::DatabaseStorable T>
class TableRowSetObserver {
public:
    using Rows = std::vector<T>;

    // `sql` replaces the table query of the watch and runs unchanged, without
    // parameters: it must be the caller's own text, never built from outside
    // input.
    explicit TableRowSetObserver(std::shared_ptr<powersync::Queries> queries,
                                 std::optional<std::string> sql = std::nullopt)
        : state_(std::make_shared<State>(std::move(queries), std::move(sql))) {
        observe();
    }
    ~TableRowSetObserver() { cancelWatch(); }

    TableRowSetObserver(const TableRowSetObserver&) = delete;
    TableRowSetObserver& operator=(const TableRowSetObserver&) = delete;

    // Changed results, from now on; never completes.
    combine::AnyPublisher<Rows> values() const { return state_->subject.eraseToAnyPublisher(); }

    // Ends the watch: no result is sent once this returns (one being sent on
    // another thread may finish). Safe from inside a value callback and more
    // than once.
    void cancelWatch() { state_->cancel(); }

private:
    // One row as the watch decoded it: the record, or why it could not be.
    // A row that fails to decode must not end the table's watch, as a throw
    // from the row mapper would.
    struct DecodedRow {
        std::optional<T> record;
        std::exception_ptr error;
    };
    class TolerantDecoder {
    public:
        DecodedRow operator()(const powersync::SqlCursor& cursor) {
            try {
                return {decoder_(cursor), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        }

    private:
        RowDecoder<T> decoder_;
    };

    struct State {
        State(std::shared_ptr<powersync::Queries> queries, std::optional<std::string> sql)
            : queries(std::move(queries)), sql(std::move(sql)) {}

        void run(const std::weak_ptr<State>& weak) {
            try {
                if (auto primed = decoded(queries->getAll(tableRowSetQuery<T>(), TolerantDecoder{}))) {
                    latestValues = std::move(*primed);
                }
                if (isCancelled()) {
                    return;
                }
                powersync::WatchSubscription started = queries->watch(
                    sql.value_or(tableRowSetQuery<T>()), {}, TolerantDecoder{},
                    [weak](std::vector<DecodedRow> rows) {
                        if (auto state = weak.lock()) {
                            state->receive(std::move(rows));
                        }
                    },
                    [weak](std::exception_ptr error) {
                        if (auto state = weak.lock()) {
                            state->fail(error);
                        }
                    });
                std::unique_lock lock(mutex);
                if (!cancelled) {
                    subscription = std::move(started);
                    return;
                }
                lock.unlock();
                started.cancel();
            } catch (...) {
                fail(std::current_exception());
            }
        }

        // The records of a result, or none (with the failure reported) when
        // one of its rows could not be decoded.
        std::optional<Rows> decoded(std::vector<DecodedRow> rows) {
            Rows records;
            records.reserve(rows.size());
            for (auto& row : rows) {
                if (row.error) {
                    if (!decodingFails) {
                        decodingFails = true;
                        fail(row.error);
                    }
                    return std::nullopt;
                }
                records.push_back(std::move(*row.record));
            }
            decodingFails = false;
            return records;
        }

        // Results come one at a time from the watch thread, which alone
        // touches latestValues and decodingFails once the watch has started.
        void receive(std::vector<DecodedRow> rows) {
            if (isCancelled()) {
                return;
            }
            std::optional<Rows> records = decoded(std::move(rows));
            if (!records || *records == latestValues) {
                return;
            }
            // The previous result is freed after the send, not before it:
            // on a big table that takes a while, and subscribers need not wait for it.
            Rows previous = std::exchange(latestValues, std::move(*records));
            subject.send(latestValues);
        }

        void fail(const std::exception_ptr& error) {
            if (!isCancelled()) {
                detail::reportObserverFailure(T::typeName, error);
            }
        }

        bool isCancelled() {
            std::lock_guard lock(mutex);
            return cancelled;
        }

        void cancel() {
            powersync::WatchSubscription running;
            {
                std::lock_guard lock(mutex);
                cancelled = true;
                running = std::move(subscription);
            }
            running.cancel();
        }

        const std::shared_ptr<powersync::Queries> queries;
        const std::optional<std::string> sql;
        combine::PassthroughSubject<Rows> subject;
        Rows latestValues;
        // Whether the last result had a row that could not be decoded, so a
        // lasting bad row is reported once, not at every change.
        bool decodingFails = false;

        std::mutex mutex;
        bool cancelled = false;
        // The running watch, once the priming read is done.
        powersync::WatchSubscription subscription;
    };

    void observe() {
        std::weak_ptr<State> weak = state_;
        runtime::Task::detached([weak] {
            if (auto state = weak.lock()) {
                state->run(weak);
            }
        });
    }

    std::shared_ptr<State> state_;
};

}  // namespace vc
