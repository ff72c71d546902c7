#include "DatabaseSession.h"

#include "ComponentError.h"
#include "ConnectionFile.h"
#include "OdbcBackend.h"
#include "SqliteBackend.h"
#include "SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QString ReadResource(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw ComponentError(u"Recurso interno ausente: %1"_s.arg(name));
    return QString::fromUtf8(file.readAll());
}

void Execute(sqlite3* db, const QString& sql, const QString& what)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw ComponentError(u"Falha ao criar o banco de demonstração (%1): %2"_s.arg(what, message));
    }
}

} // namespace

DatabaseSession::DatabaseSession() = default;

DatabaseSession::~DatabaseSession()
{
    if (m_backend)
        m_backend->Close();
}

QString DatabaseSession::ConfiguredConnection()
{
    const QString fromEnvironment = qEnvironmentVariable("DATABASE_SESSION_CONNECTION");
    if (!fromEnvironment.trimmed().isEmpty())
        return fromEnvironment.trimmed();

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString iniPath = QDir(configDir).filePath(u"database-session.ini"_s);
    // The demo database only when nothing is configured at all.
    if (QFileInfo::exists(iniPath))
        return ConnectionFile::Read(iniPath);
    return {};
}

QString DatabaseSession::EnsureDemoDatabase()
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(dataDir).filePath(u"demo.sqlite"_s);
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(dataDir))
            throw ComponentError(u"Não foi possível criar a pasta %1"_s.arg(dataDir));
        CreateEmbeddedDatabase(path, true);
    }
    return path;
}

void DatabaseSession::CreateEmbeddedDatabase(const QString& path, bool withDemoData)
{
    // Built aside and renamed into place, so that an interrupted build never
    // leaves a half-filled database behind to be taken for the real one.
    const QString building = path + u".building"_s;
    QFile::remove(building);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(building).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sem memória");
        sqlite3_close(db);
        throw ComponentError(u"Não foi possível criar %1: %2"_s.arg(building, message));
    }
    try {
        RegisterSqliteFunctions(db);
        Execute(db, u"BEGIN"_s, u"transação"_s);
        Execute(db, ReadResource(u":/data/schema.sql"_s), u"schema.sql"_s);
        if (withDemoData)
            Execute(db, ReadResource(u":/data/demo.sql"_s), u"demo.sql"_s);
        Execute(db, u"COMMIT"_s, u"transação"_s);
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(building);
        throw;
    }
    sqlite3_close(db);
    QFile::remove(path);
    if (!QFile::rename(building, path))
        throw ComponentError(u"Não foi possível gravar %1"_s.arg(path));
}

QVariant DatabaseSession::Open(short& mode, short& options, short& timeout, QString& connectionOverride)
{
    Q_UNUSED(options);
    Q_UNUSED(timeout);
    // 3: every result is read whole on the client; the only mode the tool uses.
    if (mode != 3)
        throw ComponentError(u"DatabaseSession.Open: modo %1 não suportado (use 3)."_s.arg(mode));
    if (m_backend)
        Close();

    QString connection = connectionOverride.trimmed();
    if (connection.isEmpty())
        connection = ConfiguredConnection();
    const bool demo = connection.isEmpty();
    if (demo)
        connection = u"sqlite:"_s + EnsureDemoDatabase();

    if (connection.startsWith(u"odbc:"_s, Qt::CaseInsensitive))
        m_backend = std::make_unique<OdbcBackend>(connection.mid(5));
    else if (connection.startsWith(u"sqlite:"_s, Qt::CaseInsensitive))
        m_backend = std::make_unique<SqliteBackend>(connection.mid(7));
    else
        m_backend = std::make_unique<SqliteBackend>(connection);
    if (demo)
        m_description = u"banco de demonstração, %1"_s.arg(connection.mid(7));
    else if (connection.startsWith(u"odbc:"_s, Qt::CaseInsensitive))
        m_description = u"odbc:"_s + MaskPassword(connection.mid(5));
    else
        m_description = connection;
    return true;
}

void DatabaseSession::Close()
{
    if (!m_backend)
        return;
    auto backend = std::move(m_backend);
    backend->Close();
}

std::unique_ptr<Recordset> DatabaseSession::Query(const QString& sql, short& cursorType, short& lockType,
                                                  bool readAll)
{
    Q_UNUSED(cursorType);
    Q_UNUSED(lockType);
    Q_UNUSED(readAll);
    if (!m_backend)
        throw ComponentError(u"DatabaseSession.Query: a sessão não está aberta."_s);
    // A copy of its own: the caller's text may live in what the listener
    // appends to.
    const QString text = sql;
    if (m_listener)
        m_listener(text);
    return m_backend->Query(text);
}
