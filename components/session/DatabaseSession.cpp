#include "DatabaseSession.h"

#include "ComponentError.h"
#include "ConnectionFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <iterator>
#include <map>

using namespace Qt::StringLiterals;

namespace {

EmbeddedDatabaseSupport& Embedded()
{
    static EmbeddedDatabaseSupport support;
    return support;
}

const EmbeddedDatabaseSupport& RequireEmbedded()
{
    if (!Embedded().ensureDemoDatabase)
        throw ComponentError(u"Este programa foi construído sem suporte ao banco SQLite embutido."_s);
    return Embedded();
}

std::map<QString, BackendProvider>& Backends()
{
    static std::map<QString, BackendProvider> backends;
    return backends;
}

const BackendProvider& RequireBackend(const QString& scheme)
{
    const auto it = Backends().find(scheme);
    if (it == Backends().end()) {
        if (scheme == u"sqlite")
            throw ComponentError(u"Este programa foi construído sem suporte ao banco SQLite embutido."_s);
        throw ComponentError(u"Este programa foi construído sem suporte a conexões \"%1:\"."_s.arg(scheme));
    }
    return it->second;
}

// Text that reads as an ODBC connection string rather than a file name:
// an attribute whose key a connection string has, or KEY=value pairs
// separated by ';'.
bool LooksLikeConnectionString(const QString& text)
{
    static const QRegularExpression knownKey(
        u"(^|;)\\s*(Driver|DSN|FileDSN|Server|UID|PWD|Password|Database)\\s*="_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pairs(u"^\\s*[A-Za-z_][A-Za-z0-9_ ]*=[^;]*;"_s);
    return knownKey.match(text).hasMatch() || pairs.match(text).hasMatch();
}

// The connection's scheme and what follows it; a bare path is a SQLite file.
// A text that is neither is refused without being shown: it may hold a
// password.
std::pair<QString, QString> SplitConnection(const QString& connection)
{
    if (connection.startsWith(u"sqlite:"_s, Qt::CaseInsensitive))
        return {u"sqlite"_s, connection.mid(7)};
    if (connection.startsWith(u"odbc:"_s, Qt::CaseInsensitive))
        return {u"odbc"_s, connection.mid(5)};
    // "obdc:": a prefix mistyped. A drive letter (C:\...) is one
    // letter, and a URL-like scheme is no file name either.
    static const QRegularExpression scheme(u"^\\s*([A-Za-z][A-Za-z0-9+.-]+)\\s*:"_s);
    const QRegularExpressionMatch prefix = scheme.match(connection);
    if (prefix.hasMatch()) {
        throw ComponentError(u"A conexão começa com \"%1:\", que não é um prefixo conhecido: escreva odbc: na "
                             u"frente de uma cadeia de conexão ODBC (odbc:Driver=...;Server=...) ou sqlite: na "
                             u"frente do caminho de um arquivo SQLite."_s.arg(prefix.captured(1)));
    }
    if (LooksLikeConnectionString(connection)) {
        throw ComponentError(u"A conexão parece uma cadeia de conexão ODBC (CHAVE=valor), mas não começa com "
                             u"odbc:. Escreva odbc: na frente dela (odbc:Driver=...;Server=...); sem prefixo, a "
                             u"conexão é lida como o caminho de um arquivo SQLite."_s);
    }
    return {u"sqlite"_s, connection};
}

} // namespace

void DatabaseSession::RegisterBackend(const QString& scheme, BackendProvider provider)
{
    Backends()[scheme.toLower()] = std::move(provider);
}

void DatabaseSession::SetEmbeddedDatabaseSupport(EmbeddedDatabaseSupport support)
{
    Embedded() = std::move(support);
}

DatabaseSession::DatabaseSession() = default;

DatabaseSession::~DatabaseSession()
{
    if (m_backend)
        m_backend->Close();
}

namespace {

QString SettingsFilePath()
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(configDir).filePath(u"database-session.ini"_s);
}

// The timeouts the environment sets, over the ones given.
SessionTimeouts WithEnvironmentTimeouts(SessionTimeouts timeouts)
{
    const auto seconds = [](const char* name, int& target, TimeoutSource& source) {
        const QString value = qEnvironmentVariable(name);
        if (!value.trimmed().isEmpty()) {
            target = ConnectionFile::ReadSeconds(u"Variável de ambiente %1"_s.arg(QLatin1StringView(name)), value);
            source = TimeoutSource::Variable;
        }
    };
    seconds("DATABASE_SESSION_LOGIN_TIMEOUT", timeouts.login, timeouts.loginSource);
    seconds("DATABASE_SESSION_QUERY_TIMEOUT", timeouts.query, timeouts.querySource);
    timeouts.settingsFilePath = SettingsFilePath();
    return timeouts;
}

} // namespace

SessionSettings DatabaseSession::ConfiguredSettings()
{
    SessionSettings settings;
    const QString fromEnvironment = qEnvironmentVariable("DATABASE_SESSION_CONNECTION");
    if (!fromEnvironment.trimmed().isEmpty()) {
        settings.connection = fromEnvironment.trimmed();
    } else {
        const QString iniPath = SettingsFilePath();
        // The demo database only when nothing is configured at all.
        if (QFileInfo::exists(iniPath))
            settings = ConnectionFile::Read(iniPath);
    }
    settings.timeouts = WithEnvironmentTimeouts(settings.timeouts);
    return settings;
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

    SessionSettings settings;
    settings.connection = connectionOverride.trimmed();
    if (settings.connection.isEmpty())
        settings = ConfiguredSettings();
    else
        settings.timeouts = WithEnvironmentTimeouts(settings.timeouts);
    QString connection = settings.connection;
    const bool demo = connection.isEmpty();
    if (demo)
        connection = u"sqlite:"_s + RequireEmbedded().ensureDemoDatabase();

    const auto [scheme, target] = SplitConnection(connection);
    const BackendProvider& provider = RequireBackend(scheme);
    std::unique_ptr<SessionBackend> backend = provider.open(
        target, BackendOptions{settings.timeouts, Embedded().translate, [this] { return m_cancelled.load(); }});
    {
        // Cancel, from another thread, may look at it meanwhile.
        const std::lock_guard lock(m_backendMutex);
        m_backend = std::move(backend);
    }
    m_demo = demo;
    if (demo)
        m_description = u"banco de demonstração, %1"_s.arg(target);
    else if (provider.describe)
        m_description = scheme + u':' + provider.describe(target);
    else
        m_description = connection;
    // The database the server says the session is in, which the connection
    // may not name.
    const QString database = m_backend->DatabaseName();
    if (!database.isEmpty())
        m_description += u" (banco de dados no servidor: %1)"_s.arg(database);
    return true;
}

QString DatabaseSession::ConfiguredPlace(const QString& connectionOverride)
{
    QString connection = connectionOverride.trimmed();
    if (connection.isEmpty())
        connection = ConfiguredConnection();
    if (connection.isEmpty())
        return {};
    const auto [scheme, target] = SplitConnection(connection);
    const auto it = Backends().find(scheme);
    if (it == Backends().end())
        return {};
    if (it->second.place)
        return it->second.place(target);
    return it->second.describe ? it->second.describe(target) : target;
}

void DatabaseSession::Close()
{
    if (!m_backend)
        return;
    std::unique_ptr<SessionBackend> backend;
    {
        const std::lock_guard lock(m_backendMutex);
        backend = std::move(m_backend);
    }
    backend->Close();
}

void DatabaseSession::Cancel()
{
    m_cancelled.store(true);
    const std::lock_guard lock(m_backendMutex);
    if (m_backend)
        m_backend->Cancel();
}

void DatabaseSession::ResetCancel()
{
    m_cancelled.store(false);
    if (m_backend)
        m_backend->ClearCancel();
}

void DatabaseSession::ThrowIfCancelled() const
{
    if (m_cancelled.load(std::memory_order_relaxed))
        throw CancelledError();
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
    ThrowIfCancelled();
    std::unique_ptr<Recordset> result = m_backend->Query(text);
    Answered(1);
    return result;
}

std::vector<std::unique_ptr<Recordset>> DatabaseSession::QueryBatch(const QStringList& sql, short& cursorType,
                                                                    short& lockType, bool readAll,
                                                                    const AnswerListener& answered)
{
    if (!m_backend)
        throw ComponentError(u"DatabaseSession.Query: a sessão não está aberta."_s);
    // One by one, as Query runs them, where there is no round trip to save:
    // a failure stops the rest.
    if (!m_backend->SendsBatches()) {
        std::vector<std::unique_ptr<Recordset>> results;
        results.reserve(size_t(sql.size()));
        for (const QString& text : sql) {
            results.push_back(Query(text, cursorType, lockType, readAll));
            if (answered)
                answered(qsizetype(results.size()));
        }
        return results;
    }
    // A copy of its own: the caller's texts may live in what the listener
    // appends to.
    const QStringList texts = sql;
    std::vector<std::unique_ptr<Recordset>> results;
    results.reserve(size_t(texts.size()));
    for (qsizetype first = 0; first < texts.size();) {
        const qsizetype end = BatchEnd(texts, first);
        const QStringList batch = texts.mid(first, end - first);
        if (m_listener) {
            for (const QString& text : batch)
                m_listener(text);
        }
        ThrowIfCancelled();
        // Each result set counts as it arrives, up to the batch's size (a
        // long answer is reported below).
        const qint64 answeredBefore = m_answered.load(std::memory_order_relaxed);
        const qsizetype before = qsizetype(results.size());
        const auto arrived = [&](qsizetype read) {
            const qsizetype counted = qMin(read, batch.size());
            m_answered.store(answeredBefore + counted, std::memory_order_relaxed);
            if (answered)
                answered(before + counted);
        };
        std::vector<std::unique_ptr<Recordset>> batchResults = m_backend->RunBatch(batch, arrived);
        // One recordset per statement, whatever the driver did: a short answer
        // would shift every later result onto the wrong row.
        if (qsizetype(batchResults.size()) != batch.size()) {
            throw ComponentError(u"O banco de dados devolveu %1 resultados para %2 consultas; nenhum script foi "
                                 u"gerado."_s.arg(batchResults.size())
                                     .arg(batch.size()));
        }
        arrived(batch.size());
        std::move(batchResults.begin(), batchResults.end(), std::back_inserter(results));
        first = end;
    }
    return results;
}

qsizetype DatabaseSession::BatchEnd(const QStringList& texts, qsizetype first) const
{
    // At most StatementsPerRoundTrip statements, and a text well below what a
    // server takes in one request or a driver buffers, however long the
    // statements are; at least one statement.
    const qsizetype separator = m_backend->BatchSeparator().size();
    qsizetype characters = texts.at(first).size();
    qsizetype end = first + 1;
    while (end < texts.size() && end - first < m_statementsPerRoundTrip
           && characters + separator + texts.at(end).size() <= MaxBatchCharacters) {
        characters += separator + texts.at(end).size();
        ++end;
    }
    return end;
}
