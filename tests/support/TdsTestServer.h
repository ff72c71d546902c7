#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct TdsServerOptions {
    QString user = QStringLiteral("sa");
    QString password = QStringLiteral("Teste#123");
    int delayMs = 0; // before each answer, as a network round trip would
    int resultDelayMs = 0; // before each result set of a batch, sent as it is ready
    int dropAfter = 0; // reset the connection on the server's K-th batch; 0: never
    int silentAfter = 0; // from the server's K-th batch on, answer nothing; 0: never
    bool silentLogin = false; // accept connections and answer nothing
    int shortBatch = 0; // the server's K-th batch lacks its last result set; 0: never
    int longBatch = 0; // the server's K-th batch has its last result set twice; 0: never
    // The database a login must name (exactly) when it names one.
    QString database = QStringLiteral("Retaguarda");
    // The database of a login that names none.
    QString defaultDatabase = QStringLiteral("master");
    // Every login lands in this database, whatever it names (as when the
    // driver drops the attribute); empty: the one it names.
    QString landIn = {};
    int port = 0; // 0: any free port
    QString instance = {}; // answer the SQL Server Browser (UDP 1434) for this named instance
};

// tds_test_server running on a SQLite file for one test, logging every batch
// it receives. The process is killed and reaped when this object goes, however
// the test ends; should the test process die first, the server sees its input
// close and exits.
class TdsTestServer
{
public:
    explicit TdsTestServer(const QString& databasePath, const TdsServerOptions& options = {});
    ~TdsTestServer();
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;

    // Whether the server started; if not, ErrorString() says why.
    bool IsRunning() const { return m_port != 0; }
    QString ErrorString() const { return m_error; }
    quint16 Port() const { return m_port; }

    // The ODBC connection string for FreeTDS (TDS 7.4); with clientCharset,
    // the driver is told to hand out UTF-8.
    QString OdbcConnectionString(bool clientCharset = true) const;
    // The same as DatabaseSession takes it: "odbc:" and the string.
    QString Connection(bool clientCharset = true) const;

    // The SQL text of every batch received so far, in order of arrival.
    QStringList Batches() const;
    // Every login so far, as received: "user TAB password TAB database" (the
    // database the login asked for, empty when none), with control
    // characters written \xNN.
    QStringList Logins() const;

    // Whether the server is built here: it speaks over POSIX sockets, so a
    // Windows build has none, and its tests leave out the cases through it.
    static bool Built();

    // The batches the driver sends on its own when the session connects to
    // a server on `databasePath`: the K-th batch of a test's server is then
    // the session's (K - this)-th. -1 when no connection could be made.
    static int BatchesOfAConnection(const QString& databasePath);

private:
    TdsServerOptions m_options;
    QTemporaryDir m_dir;
    QString m_logPath;
    QString m_loginLogPath;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
