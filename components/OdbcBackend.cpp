#include "OdbcBackend.h"

#include "ComponentError.h"
#include "DateUtility.h"
#include "OdbcConnectionString.h"
#include "TsqlAdapter.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

using namespace Qt::StringLiterals;

namespace {

// QODBC reports UnknownDbms for drivers it does not know (SQLite's among
// them), so the name is asked of the driver itself.
QString AskDbmsName(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHANDLE))
        return {};
    const SQLHANDLE hdbc = *static_cast<const SQLHANDLE*>(handle.constData());
    if (!hdbc)
        return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetInfo(hdbc, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name), &length);
    if (!SQL_SUCCEEDED(rc))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name)).trimmed();
}

// Date-times keep their wall-clock fields in UTC spec: a local-time value can
// fall into a daylight-saving gap and turn invalid.
QVariant Normalise(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime local = value.toDateTime();
        return DateUtility::MakeDateTime(local.date(), local.time());
    }
    return value;
}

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

OdbcBackend::OdbcBackend(const QString& connectionString)
    : m_connectionName(u"DatabaseSession-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QODBC"_s, m_connectionName);
    if (!db.isValid()) {
        Close();
        throw ComponentError(u"O driver ODBC do Qt (QODBC) não está instalado."_s);
    }
    db.setDatabaseName(connectionString);
    if (!db.open()) {
        const QString message = db.lastError().text();
        db = QSqlDatabase();
        Close();
        throw ComponentError(u"Não foi possível conectar via ODBC (%1): %2"_s.arg(MaskPassword(connectionString),
                                                                                   message));
    }
    m_dbmsName = AskDbmsName(db);
    m_translate = m_dbmsName.contains(u"SQLite"_s, Qt::CaseInsensitive);
}

OdbcBackend::~OdbcBackend()
{
    Close();
}

void OdbcBackend::Close()
{
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

std::unique_ptr<Recordset> OdbcBackend::Query(const QString& tsql)
{
    if (m_connectionName.isEmpty())
        throw ComponentError(u"A sessão do banco de dados está fechada."_s);

    const QString sql = m_translate ? TsqlAdapter::Translate(tsql) : tsql;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // The default policy rounds money and decimal through double; with high
    // precision they arrive as text, which Currency reads exactly.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(sql))
        throw ComponentError(u"%1\nSQL: %2"_s.arg(query.lastError().text(), sql));

    const QSqlRecord record = query.record();
    const int columnCount = record.count();
    QStringList columns;
    for (int i = 0; i < columnCount; ++i)
        columns.append(record.fieldName(i));

    QList<QVariant> cells;
    while (query.next()) {
        for (int i = 0; i < columnCount; ++i)
            cells.append(query.isNull(i) ? QVariant() : Normalise(query.value(i)));
    }
    if (query.lastError().isValid())
        throw ComponentError(u"%1\nSQL: %2"_s.arg(query.lastError().text(), sql));
    return std::make_unique<Recordset>(std::move(columns), std::move(cells));
}
