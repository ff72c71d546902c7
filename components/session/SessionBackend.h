#pragma once

#include "ComponentError.h"
#include "Recordset.h"
#include "SessionSettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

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
    // What RunBatch puts between two statements: the session counts it in a
    // batch's length.
    virtual QStringView BatchSeparator() const { return {}; }

    // Sends the statements as one batch, in one round trip, and returns every
    // result set the database answered, in order; the session checks that
    // there is one per statement. A failing statement throws ComponentError
    // naming it. Called only when SendsBatches(). `answered`, when set, is
    // called on the calling thread with the count of result sets read so
    // far, while they arrive.
    virtual std::vector<std::unique_ptr<Recordset>> RunBatch(const QStringList& tsql,
                                                             const std::function<void(qsizetype)>& answered);

    // Stops the Query or RunBatch running on another thread, which then
    // throws CancelledError; callable from any thread. A cancel that comes
    // between calls stops the next one, until ClearCancel. The backend stays
    // usable.
    virtual void Cancel() = 0;
    // Forgets a cancel that found nothing running; called before new work.
    virtual void ClearCancel() {}

    virtual void Close() = 0;

    // The database the server reports the connection is in; empty where there
    // is no server to ask (a SQLite file).
    virtual QString DatabaseName() const { return {}; }
};

inline std::vector<std::unique_ptr<Recordset>> SessionBackend::RunBatch(const QStringList&,
                                                                      const std::function<void(qsizetype)>&)
{
    throw ComponentError(QStringLiteral("Este banco de dados não recebe consultas em lote."));
}

// What a backend is opened with.
struct BackendOptions {
    SessionTimeouts timeouts;
    // T-SQL to SQLite's dialect, where the embedded library is plugged in:
    // for a SQLite database reached through ODBC. Empty otherwise.
    std::function<QString(const QString& tsql)> translate;
    // True once the session's Cancel was called while it opens: a backend
    // that waits on a login gives it up (CancelledError).
    std::function<bool()> cancelled;
};

// A kind of connection the session can open ("odbc:...", "sqlite:..."),
// plugged in at start-up by the library that implements it, so that the
// session itself links no database library.
struct BackendProvider {
    // Opens the connection text that follows "scheme:". Throws ComponentError.
    std::function<std::unique_ptr<SessionBackend>(const QString& target, const BackendOptions& options)> open;
    // The text that names the connection to the user: nothing secret in it.
    std::function<QString(const QString& target)> describe;
    // Where it leads, in the user's words (the server and the database, or
    // the file): shown while it connects. Never a password.
    std::function<QString(const QString& target)> place;
};

// What the session needs of the embedded SQLite database beyond opening it.
struct EmbeddedDatabaseSupport {
    // The demo database file, built when it is missing.
    std::function<QString()> ensureDemoDatabase;
    // T-SQL to SQLite's dialect.
    std::function<QString(const QString& tsql)> translate;
};
