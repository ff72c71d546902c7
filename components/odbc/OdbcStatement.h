#pragma once

#include "Recordset.h"

#include <QString>

#include <atomic>
#include <memory>

class Heartbeat;

// One statement on an ODBC connection, run and read through the ODBC API
// itself. Qt's QODBC reading loses values without a word through some
// drivers: text longer than its buffer when the driver cannot tell the total
// length, floating columns through a text buffer too small for 17 digits, a
// negative decimal that uses every digit. Here every value is read at its own
// type, and text and binary values in a loop until they are whole.
class OdbcStatement
{
public:
    // `connection` is an SQLHDBC. The driver gives up on a server that sends
    // nothing for `queryTimeoutSeconds`; `heartbeat` beats on every answer.
    // `timeoutOrigin` says, in the report, where that time came from.
    // Throws ComponentError.
    OdbcStatement(void* connection, int queryTimeoutSeconds, Heartbeat& heartbeat, QString timeoutOrigin = {});
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // Sends the text (one statement or a batch of several) and moves to its
    // first result set. Throws ComponentError with the driver's messages.
    void Execute(const QString& sql);

    // Reads the current result set whole. Results without columns (row counts
    // of statements that return no rows) are passed over first; false when no
    // result set is left. Throws ComponentError.
    bool ReadResult(std::unique_ptr<Recordset>& result);

    // The report of a server that stopped answering for that long, with
    // where that time came from and how to change it.
    static QString TimeoutMessage(int queryTimeoutSeconds, const QString& origin);

    // Called from another thread: SQLCancel stops the call running on the
    // statement, which then throws CancelledError. A cancel that finds no call
    // running stops the next Execute, until ClearCancel.
    void Cancel();
    void ClearCancel() { m_cancelled.store(false); }

private:
    [[noreturn]] void ThrowCancelled();
    void ThrowIfCancelled()
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            ThrowCancelled();
    }

    bool NextResult();
    [[noreturn]] void Fail(const QString& what);

    void* m_connection = nullptr;
    void* m_statement = nullptr;
    int m_queryTimeout = 0;
    QString m_timeoutOrigin;
    Heartbeat& m_heartbeat;
    bool m_pending = false; // the current result has not been read yet
    std::atomic<bool> m_cancelled = false;
};

// The name the driver reports for its database (SQL_DBMS_NAME), asked in a way
// that is right in narrow and wide (UNICODE) builds alike.
QString OdbcDbmsName(void* connection);
// The driver's own file name (SQL_DRIVER_NAME), the same way.
QString OdbcDriverName(void* connection);
