#include "OdbcBackend.h"

#include "ComponentError.h"
#include "OdbcConnectionString.h"
#include "OdbcStatement.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <algorithm>


using namespace Qt::StringLiterals;

namespace {

// The connection handle QODBC opened (SQLHDBC), or null.
void* ConnectionHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(void*))
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

bool IsFreeTds(const QString& driverName)
{
    return driverName.contains(u"tdsodbc"_s, Qt::CaseInsensitive)
        || driverName.contains(u"FreeTDS"_s, Qt::CaseInsensitive);
}

bool HasClientCharset(const QString& connectionString)
{
    const auto attributes = OdbcConnectionString::Parse(connectionString);
    return std::any_of(attributes.cbegin(), attributes.cend(), [](const OdbcConnectionString::Attribute& a) {
        return a.key.compare(u"ClientCharset"_s, Qt::CaseInsensitive) == 0;
    });
}

// A batch's text stays well below what a server takes in one request, and
// what a driver buffers, however long the statements are.
constexpr qsizetype MaxBatchCharacters = 2 * 1024 * 1024;

} // namespace

QString MaskPassword(const QString& connectionString)
{
    // By ODBC's own reading, so that a braced value with ';' or '}}' in it is
    // masked whole; from the last attribute back, so earlier offsets hold.
    QString masked = connectionString;
    const auto attributes = OdbcConnectionString::Parse(connectionString);
    for (auto it = attributes.crbegin(); it != attributes.crend(); ++it) {
        if (it->hasValue && OdbcConnectionString::IsPasswordKey(it->key))
            masked.replace(it->valueStart, it->valueEnd - it->valueStart, u"***"_s);
    }
    return masked;
}

OdbcBackend::OdbcBackend(const QString& connectionString, Translator translate)
{
    try {
        void* connection = Connect(connectionString);
        // FreeTDS without a client charset converts text to the charset of the
        // machine's locale: under a service or LANG=C accented names turn into
        // '?', and a card lookup by name misses. Asked of the driver itself, so
        // that a DSN is covered too.
        if (IsFreeTds(OdbcDriverName(connection)) && !HasClientCharset(connectionString)) {
            Close();
            QString withCharset = connectionString;
            if (!withCharset.trimmed().endsWith(u';'))
                withCharset += u';';
            connection = Connect(withCharset + u"ClientCharset=UTF-8"_s);
        }

        // QODBC reports UnknownDbms for drivers it does not know (SQLite's
        // among them), so the name is asked of the driver itself.
        m_dbmsName = OdbcDbmsName(connection);
        if (m_dbmsName.contains(u"SQLite"_s, Qt::CaseInsensitive)) {
            // A SQLite database would reject the T-SQL; never send it untranslated.
            if (!translate) {
                throw ComponentError(u"A conexão ODBC leva a um banco SQLite (%1), e este programa foi construído sem "
                                     u"o tradutor de T-SQL para SQLite."_s.arg(m_dbmsName));
            }
            m_translate = std::move(translate);
        }
        m_statement = std::make_unique<OdbcStatement>(connection);
    } catch (...) {
        Close();
        throw;
    }
}

void* OdbcBackend::Connect(const QString& connectionString)
{
    m_connectionName = u"DatabaseSession-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QODBC"_s, m_connectionName);
    if (!db.isValid())
        throw ComponentError(u"O driver ODBC do Qt (QODBC) não está instalado."_s);
    db.setDatabaseName(connectionString);
    if (!db.open()) {
        throw ComponentError(u"Não foi possível conectar via ODBC (%1): %2"_s.arg(MaskPassword(connectionString),
                                                                                   db.lastError().text()));
    }
    void* connection = ConnectionHandle(db);
    if (!connection)
        throw ComponentError(u"O driver QODBC não forneceu a conexão ODBC."_s);
    return connection;
}

OdbcBackend::~OdbcBackend()
{
    Close();
}

void OdbcBackend::Close()
{
    m_statement.reset();
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

void OdbcBackend::Cancel()
{
    if (m_statement)
        m_statement->Cancel();
}

void OdbcBackend::ClearCancel()
{
    if (m_statement)
        m_statement->ClearCancel();
}

std::unique_ptr<Recordset> OdbcBackend::Query(const QString& tsql)
{
    if (m_connectionName.isEmpty())
        throw ComponentError(u"A sessão do banco de dados está fechada."_s);

    const QString sql = m_translate ? m_translate(tsql) : tsql;
    std::unique_ptr<Recordset> result;
    try {
        m_statement->Execute(sql);
        if (!m_statement->ReadResult(result))
            throw ComponentError(u"O comando não devolveu registros."_s);
    } catch (const ComponentError& error) {
        throw ComponentError(u"%1\nSQL: %2"_s.arg(error.Message(), sql));
    }
    return result;
}

std::vector<std::unique_ptr<Recordset>> OdbcBackend::QueryBatch(const QStringList& tsql)
{
    if (m_connectionName.isEmpty())
        throw ComponentError(u"A sessão do banco de dados está fechada."_s);
    // The SQLite ODBC driver returns the first result set of a batch only.
    if (m_translate)
        return SessionBackend::QueryBatch(tsql);

    std::vector<std::unique_ptr<Recordset>> results;
    results.reserve(size_t(tsql.size()));
    for (qsizetype first = 0; first < tsql.size();) {
        // Statements end in ';' on a line of their own: a line comment at the
        // end of one cannot swallow the next.
        QString batch = tsql.at(first);
        qsizetype end = first + 1;
        while (end < tsql.size() && batch.size() + tsql.at(end).size() + 3 <= MaxBatchCharacters) {
            batch += u"\n;\n"_s;
            batch += tsql.at(end);
            ++end;
        }
        ReadBatch(batch, first, end, tsql, results);
        first = end;
    }
    return results;
}

void OdbcBackend::ReadBatch(const QString& batch, qsizetype first, qsizetype end, const QStringList& tsql,
                            std::vector<std::unique_ptr<Recordset>>& results)
{
    qsizetype current = first;
    try {
        m_statement->Execute(batch);
        for (; current < end; ++current) {
            std::unique_ptr<Recordset> result;
            if (!m_statement->ReadResult(result)) {
                throw ComponentError(u"O servidor devolveu %1 resultados para as %2 consultas do lote; nenhum script "
                                     u"foi gerado."_s.arg(current - first).arg(end - first));
            }
            results.push_back(std::move(result));
        }
        std::unique_ptr<Recordset> extra;
        if (m_statement->ReadResult(extra)) {
            throw ComponentError(u"O servidor devolveu mais resultados que as %1 consultas do lote; nenhum script foi "
                                 u"gerado."_s.arg(end - first));
        }
    } catch (const ComponentError& error) {
        // The statement whose result was awaited. A driver may report an
        // error of the next statement while finishing this one's rows, so
        // that one is named too.
        const qsizetype shown = qMin(current, end - 1);
        // One pass of arg(): a '%' in a statement's values stays as it is.
        QString message = u"%1\nSQL (consulta %2 de %3 do lote): %4"_s.arg(
            error.Message(), QString::number(shown - first + 1), QString::number(end - first), tsql.at(shown));
        if (shown + 1 < end) {
            message += u"\nou a seguinte (consulta %1): %2"_s.arg(QString::number(shown - first + 2),
                                                                   tsql.at(shown + 1));
        }
        throw ComponentError(message);
    }
}
