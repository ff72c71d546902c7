#pragma once

#include "ComponentError.h"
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

    // Whether statements may travel together, in one RunBatch: only where
    // there are round trips to save. The session decides the batches.
    virtual bool SendsBatches() const { return false; }

    // Sends the statements as one batch, in one round trip, and returns every
    // result set the database answered, in order; the session checks that
    // there is one per statement. A failing statement throws ComponentError
    // naming it. Called only when SendsBatches().
    virtual std::vector<std::unique_ptr<Recordset>> RunBatch(const QStringList& tsql);

    // Stops the Query or RunBatch running on another thread, which then
    // throws CancelledError; callable from any thread. A cancel that comes
    // between calls stops the next one, until ClearCancel. The backend stays
    // usable.
    virtual void Cancel() = 0;
    // Forgets a cancel that found nothing running; called before new work.
    virtual void ClearCancel() {}

    virtual void Close() = 0;
};

inline std::vector<std::unique_ptr<Recordset>> SessionBackend::RunBatch(const QStringList&)
{
    throw ComponentError(QStringLiteral("Este banco de dados não recebe consultas em lote."));
}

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
