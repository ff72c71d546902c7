#pragma once

#include "Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "SessionBackend.h"
#include "SessionSettings.h"

// The session library: the tool's one connection to the back-office database
// and its recordsets, whatever backend serves them. It only reads.
//
// Where the database is belongs here, not to the tool. In this order:
//  1. the environment variable DATABASE_SESSION_CONNECTION;
//  2. the key "connection" of database-session.ini in the user's config folder
//     (see ConnectionFile), with the timeouts that file sets;
//  3. the embedded demo database, a SQLite file in the user's data folder,
//     built from the bundled schema and demo data when it is missing.
// The environment variables DATABASE_SESSION_LOGIN_TIMEOUT and
// DATABASE_SESSION_QUERY_TIMEOUT, in seconds, take the place of the file's.
// Each backend lives in a library of its own, which the program plugs in at
// start-up with RegisterBackend: "odbc" (components/odbc) and "sqlite"
// (components/sqlite); a connection whose backend is not plugged in fails.
// A connection is "sqlite:PATH" (a bare path means the same) or
// "odbc:CONNECTION-STRING".
class DatabaseSession
{
public:
    DatabaseSession();
    ~DatabaseSession();
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    // mode 3: results are read whole on the client, so an inner query may run
    // while an outer recordset is still on its row. `timeout` 0: the
    // configured timeouts. Throws ComponentError, or CancelledError when
    // Cancel was called (from another thread) while it connected.
    QVariant Open(short& mode, short& options, short& timeout, QString& connectionOverride);
    void Close();
    bool IsOpen() const { return m_backend != nullptr; }
    // The database Open reached, for the start-up log: its connection with any
    // password masked, or the demo database's file.
    const QString& Description() const { return m_description; }
    // Open reached the embedded demo database because nothing is configured.
    bool IsDemo() const { return m_demo; }

    // Runs a SELECT; cursorType 0 (forward), lockType 1 (read only), readAll true.
    // Throws ComponentError with the database's own message, or CancelledError
    // once Cancel was called.
    std::unique_ptr<Recordset> Query(const QString& sql, short& cursorType, short& lockType, bool readAll);

    // Hears, on the calling thread, how many statements of a QueryBatch call
    // have answered so far.
    using AnswerListener = std::function<void(qsizetype answered)>;

    // Runs independent SELECTs (none needs another's result), each text as
    // Query would run it, and returns their recordsets in the same order.
    // This is the one place that cuts them into round trips: against a
    // server they travel together, in batches of StatementsPerRoundTrip
    // statements at most, and each batch must answer with exactly one result
    // per statement, or the whole call fails; elsewhere they run one by one.
    // `answered` hears the count move as result sets arrive, within a batch
    // too.
    std::vector<std::unique_ptr<Recordset>> QueryBatch(const QStringList& sql, short& cursorType, short& lockType,
                                                       bool readAll, const AnswerListener& answered = {});

    // Statements per round trip. Over a network each round trip costs its
    // latency, so the fewer the better: with four thousand, a 20 ms network
    // adds less than half to what the server itself spends on a generation
    // (measured in docs/performance.md), while a batch's text stays within
    // a few megabytes and its results within a few more.
    static constexpr qsizetype BatchSize = 4000;
    // A batch's text stays below this, whatever its statements' length.
    static constexpr qsizetype MaxBatchCharacters = 2 * 1024 * 1024;
    // 1 when the backend runs statements one by one (the embedded database):
    // there is no round trip to save. The generators take their rows in
    // blocks of this size, so that one block's results are held at a time.
    qsizetype StatementsPerRoundTrip() const
    {
        return m_backend && m_backend->SendsBatches() ? m_statementsPerRoundTrip : 1;
    }
    // 1 sends each statement in a round trip of its own (the benchmark's
    // baseline: the generators then run exactly as one query at a time).
    void SetStatementsPerRoundTrip(qsizetype limit) { m_statementsPerRoundTrip = qMax<qsizetype>(1, limit); }

    // Called with every SQL text given to Query or QueryBatch, before it runs (tests record
    // the exact statements through it).
    void SetQueryListener(std::function<void(const QString&)> listener) { m_listener = std::move(listener); }

    // Stops the query running on another thread (it throws CancelledError) and
    // every later one, until ResetCancel. Callable from any thread, also when
    // nothing runs; it never waits for the database or the driver. Query and QueryBatch run on one thread at a time, and
    // Open and Close never while they run.
    void Cancel();
    // Starts afresh after a cancel: called before each piece of work.
    void ResetCancel();
    bool CancelRequested() const { return m_cancelled.load(std::memory_order_relaxed); }

    // Statements answered since Open (each result set of a batch as it
    // arrives), for a progress display on another thread.
    qint64 QueriesAnswered() const { return m_answered.load(std::memory_order_relaxed); }


    // The connection and timeouts Open will use when it is given no
    // override. Throws ComponentError for settings it cannot read exactly.
    static SessionSettings ConfiguredSettings();
    static QString ConfiguredConnection() { return ConfiguredSettings().connection; }
    // Where Open would connect with `connectionOverride`, in the user's
    // words (server and database; never a password); empty for the demo
    // database. Throws ComponentError as ConfiguredSettings does.
    static QString ConfiguredPlace(const QString& connectionOverride = {});

    // Plugs in the backend that opens "scheme:..." connections.
    static void RegisterBackend(const QString& scheme, BackendProvider provider);
    // Plugs in the demo database and the T-SQL translator.
    static void SetEmbeddedDatabaseSupport(EmbeddedDatabaseSupport support);

private:
    // The end of the batch that starts at `first`.
    qsizetype BatchEnd(const QStringList& texts, qsizetype first) const;
    void ThrowIfCancelled() const;
    void Answered(qsizetype count)
    {
        m_answered.store(m_answered.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    }

    std::unique_ptr<SessionBackend> m_backend;
    std::mutex m_backendMutex; // Cancel, from another thread, against Open and Close
    std::atomic<bool> m_cancelled = false;
    // Written by the one querying thread only, so a store is enough.
    std::atomic<qint64> m_answered = 0;
    std::function<void(const QString&)> m_listener;
    qsizetype m_statementsPerRoundTrip = BatchSize;
    QString m_description;
    bool m_demo = false;
};
