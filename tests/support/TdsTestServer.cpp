#include "TdsTestServer.h"

#include "ComponentError.h"
#include "DatabaseSession.h"

#include <QFile>

using namespace Qt::StringLiterals;

TdsTestServer::TdsTestServer(const QString& databasePath, const TdsServerOptions& options)
    : m_options(options)
    , m_logPath(m_dir.filePath(u"batches.log"_s))
    , m_loginLogPath(m_dir.filePath(u"logins.log"_s))
{
    QStringList arguments {databasePath,      u"--user"_s, options.user, u"--password"_s, options.password,
                           u"--log"_s,        m_logPath,   u"--login-log"_s, m_loginLogPath};
    if (!options.database.isEmpty())
        arguments << u"--database"_s << options.database;
    if (options.silentAfter > 0)
        arguments << u"--silent-after"_s << QString::number(options.silentAfter);
    if (options.silentLogin)
        arguments << u"--silent-login"_s;
    if (options.shortBatch > 0)
        arguments << u"--short-batch"_s << QString::number(options.shortBatch);
    if (options.longBatch > 0)
        arguments << u"--long-batch"_s << QString::number(options.longBatch);
    if (options.defaultDatabase != u"master"_s)
        arguments << u"--default-database"_s << options.defaultDatabase;
    if (!options.landIn.isEmpty())
        arguments << u"--land-in"_s << options.landIn;
    if (options.port > 0)
        arguments << u"--port"_s << QString::number(options.port);
    if (!options.instance.isEmpty())
        arguments << u"--instance"_s << options.instance;
    if (options.delayMs > 0)
        arguments << u"--delay-ms"_s << QString::number(options.delayMs);
    if (options.resultDelayMs > 0)
        arguments << u"--result-delay-ms"_s << QString::number(options.resultDelayMs);
    if (options.dropAfter > 0)
        arguments << u"--drop-after"_s << QString::number(options.dropAfter);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TDS_TEST_SERVER_PATH), arguments);
    // Its standard input stays open: the server exits when it closes.
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return;
    }
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000)) {
            m_error = u"tds_test_server printed no port: "_s + m_process.errorString();
            return;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    bool ok = false;
    const uint port = line.startsWith("PORT ") ? line.mid(5).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        m_error = u"tds_test_server printed no port: "_s + QString::fromUtf8(line);
        return;
    }
    m_port = quint16(port);
}

bool TdsTestServer::Built()
{
    return sizeof(TDS_TEST_SERVER_PATH) > 1;
}

TdsTestServer::~TdsTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString TdsTestServer::OdbcConnectionString(bool clientCharset) const
{
    QString text = u"Driver=FreeTDS;Server=127.0.0.1;Port=%1;UID=%2;PWD=%3;TDS_Version=7.4"_s.arg(m_port).arg(
        m_options.user, m_options.password);
    if (!m_options.database.isEmpty())
        text += u";Database="_s + m_options.database;
    if (clientCharset)
        text += u";ClientCharset=UTF-8"_s;
    return text;
}

QString TdsTestServer::Connection(bool clientCharset) const
{
    return u"odbc:"_s + OdbcConnectionString(clientCharset);
}

QStringList TdsTestServer::Batches() const
{
    // Records: the byte count in decimal, a line feed, the UTF-8 text, a line feed.
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray log = file.readAll();
    QStringList batches;
    qsizetype at = 0;
    while (at < log.size()) {
        const qsizetype newline = log.indexOf('\n', at);
        bool ok = false;
        const qsizetype length = newline < 0 ? 0 : log.mid(at, newline - at).toLongLong(&ok);
        if (!ok || newline + 1 + length > log.size())
            break; // a record still being written
        batches.append(QString::fromUtf8(log.mid(newline + 1, length)));
        at = newline + 1 + length + 1;
    }
    return batches;
}

QStringList TdsTestServer::Logins() const
{
    QFile file(m_loginLogPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

int TdsTestServer::BatchesOfAConnection(const QString& databasePath)
{
    TdsTestServer counting(databasePath);
    if (!counting.IsRunning())
        return -1;
    DatabaseSession session;
    short mode = 3, options = 0, timeout = 0;
    QString connection = counting.Connection();
    try {
        session.Open(mode, options, timeout, connection);
    } catch (const ComponentError&) {
        return -1;
    }
    return int(counting.Batches().size());
}
