#pragma once

#include "Recordset.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class SessionBackend;

// The tool's one connection to the back-office database. It only reads.
//
// Where the database is belongs here, not to the tool. In this order:
//  1. the environment variable DATABASE_SESSION_CONNECTION;
//  2. the key "connection" of database-session.ini in the user's config folder;
//  3. the embedded demo database, a SQLite file in the user's data folder,
//     built from the bundled schema and demo data when it is missing.
// A connection is "sqlite:PATH" (a bare path means the same) or
// "odbc:CONNECTION-STRING". The backend is chosen by the DBMS the connection
// reports: SQL Server gets the text unchanged, SQLite gets it translated.
class DatabaseSession
{
public:
    DatabaseSession();
    ~DatabaseSession();
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    // mode 3: results are read whole on the client, so an inner query may run
    // while an outer recordset is still on its row. Throws ComponentError.
    QVariant Open(short& mode, short& options, short& timeout, QString& connectionOverride);
    void Close();
    bool IsOpen() const { return m_backend != nullptr; }
    // The database Open reached, for the start-up log: its connection with any
    // password masked, or the demo database's file.
    const QString& Description() const { return m_description; }

    // Runs a SELECT; cursorType 0 (forward), lockType 1 (read only), readAll true.
    // Throws ComponentError with the database's own message.
    std::unique_ptr<Recordset> Query(const QString& sql, short& cursorType, short& lockType, bool readAll);

    // Called with every SQL text given to Query, before it runs (tests record
    // the exact statements through it).
    void SetQueryListener(std::function<void(const QString&)> listener) { m_listener = std::move(listener); }

    // The connection Open will use when it is given no override.
    static QString ConfiguredConnection();
    // The embedded demo database file, built when it is missing.
    static QString EnsureDemoDatabase();
    // Builds a database from the bundled schema (and the demo data) at path.
    static void CreateEmbeddedDatabase(const QString& path, bool withDemoData);

private:
    std::unique_ptr<SessionBackend> m_backend;
    std::function<void(const QString&)> m_listener;
    QString m_description;
};
