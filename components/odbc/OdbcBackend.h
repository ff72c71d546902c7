#pragma once

#include "SessionBackend.h"
#include "SessionSettings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class OdbcStatement;
class OdbcThread;

// A database reached through ODBC: SQL Server in the field. The environment,
// the connection and its statement are the backend's own, and are used on
// one thread of their own (OdbcThread), so that a server that goes quiet
// ends in a report however long the driver would wait. Each result is read
// whole before Query returns, because SQL Server without MARS refuses a
// second statement while a forward-only result is open, and the generators
// run inner queries with the outer recordset on its row.
class OdbcBackend : public SessionBackend
{
public:
    using Translator = std::function<QString(const QString& tsql)>;

    // `translate` turns T-SQL into SQLite's dialect; it is used only when the
    // driver reports a SQLite database, which then fails to open without it.
    // The string is refused, with nothing secret in the report, when a driver
    // could read it otherwise than written (OdbcConnectionString::Normalized).
    // `openCancelled`, when set, is asked while the login waits: true gives
    // it up (CancelledError).
    OdbcBackend(const QString& connectionString, Translator translate, SessionTimeouts timeouts = {},
                std::function<bool()> openCancelled = {});
    ~OdbcBackend() override;

    std::unique_ptr<Recordset> Query(const QString& tsql) override;
    // SQL Server: the statements joined into one T-SQL batch, its result sets
    // read back in order. The SQLite ODBC driver returns the first result set
    // of a batch only: behind it, statements go one by one.
    std::vector<std::unique_ptr<Recordset>> RunBatch(const QStringList& tsql,
                                                     const std::function<void(qsizetype)>& answered) override;
    bool SendsBatches() const override { return m_answersEveryResultSet; }
    // Statements end in ';' on a line of their own: a line comment at the end
    // of one cannot swallow the next.
    QStringView BatchSeparator() const override { return u"\n;\n"; }
    // Never calls the driver on the caller's thread: SQLCancel goes to a
    // thread of the connection's own, and the call it stops is given up a
    // CancelGrace after this press, whether the server acknowledges or not.
    void Cancel() override;
    void ClearCancel() override;
    void Close() override;

    // The DBMS name the driver reports (SQL_DBMS_NAME).
    const QString& DbmsName() const { return m_dbmsName; }
    // The database the server reports (DB_NAME()) after connecting.
    QString DatabaseName() const override { return m_databaseName; }

private:
    struct Link;
    // Connects on a fresh link and thread, and prepares the statement.
    void Open(Translator translate);
    // After a call that was left behind: a new connection in its place.
    void Reopen();
    void Connect(const QString& connectionString);
    // Asks the server which database the connection is in; one other than
    // the connection (or its data source) names throws ComponentError.
    void CheckDatabase();
    // Runs `call` on the driver thread while the server keeps answering and
    // nobody cancels; `tick`, when set, is called on this thread while it
    // waits.
    void RunQuery(std::function<void(Link&)> call, const std::function<void()>& tick = {});
    // A cancel asked for since `ClearCancel`, and given up on after its grace.
    bool CancelGivenUp() const;
    void RequireOpen();
    // Calls `action` on the connection's statement, from any thread; nothing
    // when there is none yet.
    void WithStatement(const std::function<void(OdbcStatement&)>& action);

    QString m_connectionString;
    SessionTimeouts m_timeouts;
    std::atomic<bool> m_cancelRequested = false;
    // When Cancel was called, in steady-clock milliseconds; and which
    // ClearCancel it belongs to, so that a late delivery stops nothing newer.
    std::atomic<qint64> m_cancelPressed = 0;
    std::shared_ptr<std::atomic<quint64>> m_cancelEpoch = std::make_shared<std::atomic<quint64>>(0);
    // The thread that delivers SQLCancel: it may wait on the server.
    std::unique_ptr<OdbcThread> m_canceller;
    // Set by the session while it opens: a cancel gives the login up.
    std::function<bool()> m_openCancelled;
    std::mutex m_linkMutex; // Cancel, from another thread, against Reopen
    std::shared_ptr<Link> m_link;
    std::unique_ptr<OdbcThread> m_thread;
    QString m_dbmsName;
    QString m_databaseName;
    bool m_ready = false; // the last Open got as far as the statement and the check
    Translator m_translate; // set for a SQLite database behind the ODBC driver
    bool m_answersEveryResultSet = true;
};
