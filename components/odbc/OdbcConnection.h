#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One diagnostic record of an ODBC handle.
struct OdbcDiagnostic {
    QString state;   // SQLSTATE, five characters
    QString message; // the driver's (or driver manager's) own text
};

// Every diagnostic record of a handle, in order. `handleType` is SQL_HANDLE_*.
QList<OdbcDiagnostic> OdbcDiagnostics(short handleType, void* handle);
// The records as the error report shows them: "[state] message", one a line.
QString OdbcDiagnosticText(const QList<OdbcDiagnostic>& diagnostics);

// An ODBC environment and one connection on it, owned together: allocated in
// Connect, disconnected and freed in Close or the destructor. The connection
// string reaches the driver exactly as given, with its length: no byte added,
// none lost, whatever attribute comes last.
class OdbcConnection
{
public:
    // The longest connection string SQLDriverConnect takes: its length is a
    // SQLSMALLINT.
    static constexpr qsizetype MaxConnectionStringLength = 32767;

    OdbcConnection() = default;
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects without prompting. `loginTimeoutSeconds` bounds the driver's
    // wait for the server's answer to the login. A string longer than
    // MaxConnectionStringLength is refused. On failure the diagnostics
    // are returned (and the handles freed); empty on success.
    QList<OdbcDiagnostic> Connect(const QString& connectionString, int loginTimeoutSeconds);
    void Close();

    bool IsConnected() const { return m_connected; }
    // The SQLHDBC; null when not connected.
    void* Handle() const { return m_connected ? m_connection : nullptr; }

    // What the driver manager knows of, for a report: the installed drivers
    // and the data sources (DSNs) defined, by name.
    static QStringList InstalledDrivers();
    static QStringList DataSources();
    // The value of `key` in the definition of the data source (DSN) named
    // `dataSource`; empty when it has none.
    static QString DataSourceAttribute(const QString& dataSource, const QString& key);

private:
    void* m_environment = nullptr;
    void* m_connection = nullptr;
    bool m_connected = false;
};
