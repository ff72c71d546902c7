#pragma once

#include "Recordset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One kind of database behind a DatabaseSession.
class SessionBackend
{
public:
    virtual ~SessionBackend() = default;
    // Runs a SELECT and reads its whole result. Throws ComponentError, or
    // CancelledError after Cancel.
    virtual std::unique_ptr<Recordset> Query(const QString& tsql) = 0;

    // Runs independent SELECTs and returns their results in order: one
    // recordset per statement, or a ComponentError. A backend with round
    // trips to save sends them together; this one runs them one by one.
    virtual std::vector<std::unique_ptr<Recordset>> QueryBatch(const QStringList& tsql)
    {
        std::vector<std::unique_ptr<Recordset>> results;
        results.reserve(size_t(tsql.size()));
        for (const QString& statement : tsql)
            results.push_back(Query(statement));
        return results;
    }

    // Whether QueryBatch sends its statements together, or one by one.
    virtual bool SendsBatches() const { return false; }

    // Stops the Query or QueryBatch running on another thread, which then
    // throws CancelledError; callable from any thread. A cancel that comes
    // between calls stops the next one, until ClearCancel. The backend stays
    // usable.
    virtual void Cancel() = 0;
    // Forgets a cancel that found nothing running; called before new work.
    virtual void ClearCancel() {}

    virtual void Close() = 0;
};

// What the session needs of the embedded SQLite database, which lives in a
// library of its own so that the SQL Server path carries no SQLite.
struct EmbeddedDatabaseSupport {
    // Opens an existing database file as a backend. Throws ComponentError.
    std::function<std::unique_ptr<SessionBackend>(const QString& path)> open;
    // The demo database file, built when it is missing.
    std::function<QString()> ensureDemoDatabase;
    // T-SQL to SQLite's dialect, for a SQLite database behind ODBC.
    std::function<QString(const QString& tsql)> translate;
};
