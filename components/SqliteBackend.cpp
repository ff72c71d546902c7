#include "SqliteBackend.h"

#include "ComponentError.h"
#include "DateUtility.h"
#include "SqliteFunctions.h"
#include "TsqlAdapter.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVarLengthArray>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

enum class ColumnKind { Plain, DateTime, Numeric };

// Whether `word` (ASCII capitals) starts at `text`, case ignored.
bool StartsCaseless(const char* text, const char* word)
{
    for (; *word; ++text, ++word) {
        const char c = *text >= 'a' && *text <= 'z' ? char(*text - 'a' + 'A') : *text;
        if (c != *word)
            return false;
    }
    return true;
}

// The declared type, read once: a date or time anywhere makes a date-time;
// otherwise money, decimal or numeric make a number.
ColumnKind KindOf(const char* declaredType)
{
    if (!declaredType)
        return ColumnKind::Plain;
    ColumnKind kind = ColumnKind::Plain;
    for (const char* p = declaredType; *p; ++p) {
        switch (*p) {
        case 'D':
        case 'd':
            if (StartsCaseless(p, "DATE"))
                return ColumnKind::DateTime;
            if (StartsCaseless(p, "DECIMAL"))
                kind = ColumnKind::Numeric;
            break;
        case 'T':
        case 't':
            if (StartsCaseless(p, "TIME"))
                return ColumnKind::DateTime;
            break;
        case 'M':
        case 'm':
            if (StartsCaseless(p, "MONEY"))
                kind = ColumnKind::Numeric;
            break;
        case 'N':
        case 'n':
            if (StartsCaseless(p, "NUMERIC"))
                kind = ColumnKind::Numeric;
            break;
        default:
            break;
        }
    }
    return kind;
}

// Value of the ASCII digits text[from, from + count), or -1.
int Digits(const QChar* text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The date and the time of "YYYY-MM-DD[(T| )HH:MM:SS...]" read at their fixed
// places, digits only; nothing when the text has another shape. The general
// parsers cost more than the query for a date-time column read on every row.
bool ReadFixedDate(const QString& text, QDate& date)
{
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return false;
    const QChar* s = text.constData();
    const int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return false;
    date = QDate(year, month, day);
    return true;
}

bool ReadFixedTime(const QString& text, QTime& time)
{
    if (text.size() < 19 || text.at(13) != u':' || text.at(16) != u':')
        return false;
    const QChar* s = text.constData();
    const int hour = Digits(s, 11, 2), minute = Digits(s, 14, 2), second = Digits(s, 17, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return false;
    time = QTime(hour, minute, second);
    return true;
}

// ISO 8601 "YYYY-MM-DDTHH:MM:SS[.fff]" (a space for the T is accepted, and a
// date alone). Anything else stays text, so a caller can tell it is unreadable.
QVariant ReadDateTime(const QString& text)
{
    QDate date;
    if (!ReadFixedDate(text, date))
        date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return text;
    if (text.size() == 10)
        return DateUtility::MakeDateTime(date);
    if (text.size() < 19 || (text.at(10) != u'T' && text.at(10) != u' '))
        return text;
    QTime time;
    if (!ReadFixedTime(text, time))
        time = QTime::fromString(text.mid(11, 8), u"HH:mm:ss"_s);
    if (!time.isValid())
        return text;
    int msecs = 0;
    if (text.size() > 19) {
        // A fraction of any length; milliseconds are kept, the rest dropped.
        if (text.at(19) != u'.' || text.size() == 20)
            return text;
        int scale = 100;
        for (qsizetype i = 20; i < text.size(); ++i) {
            if (!text.at(i).isDigit() || text.at(i).unicode() > '9')
                return text;
            msecs += scale * (text.at(i).unicode() - '0');
            scale /= 10;
        }
    }
    return DateUtility::MakeDateTime(date, time.addMSecs(msecs));
}

QVariant ReadColumn(sqlite3_stmt* stmt, int column, ColumnKind kind)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const QString text = QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
        return kind == ColumnKind::DateTime ? ReadDateTime(text) : QVariant(text);
    }
    }
}

} // namespace

SqliteBackend::SqliteBackend(const QString& path)
    : m_connectionName(u"DatabaseSession-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // QSQLITE would create a missing file silently and then fail on every
    // table; a wrong path must fail here, with the path in the message.
    if (path != u":memory:"_s && !QFileInfo(path).isFile())
        throw ComponentError(u"Banco de dados SQLite não encontrado: %1"_s.arg(path));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
        db.setDatabaseName(path);
        QString message;
        if (db.open()) {
            const QVariant handle = db.driver()->handle();
            if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
                m_db = *static_cast<sqlite3* const*>(handle.constData());
            if (!m_db)
                message = u"o driver QSQLITE não forneceu o handle do SQLite"_s;
        } else {
            message = db.lastError().text();
        }
        if (!m_db) {
            db = QSqlDatabase();
            Close();
            throw ComponentError(u"Não foi possível abrir o banco de dados SQLite %1: %2"_s.arg(path, message));
        }
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (RegisterSqliteFunctions(m_db) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        Close();
        throw ComponentError(u"Não foi possível registrar as funções do SQLite: %1"_s.arg(message));
    }
    // A file that is not a database (or is damaged) opens lazily; read the
    // schema now so that it fails at Open, not halfway through a generation.
    try {
        QueryNative(u"SELECT count(*) FROM sqlite_master"_s);
    } catch (const ComponentError& error) {
        Close();
        throw ComponentError(u"O arquivo %1 não é um banco de dados utilizável: %2"_s.arg(path, error.Message()));
    }
}

SqliteBackend::~SqliteBackend()
{
    Close();
}

void SqliteBackend::Close()
{
    if (m_connectionName.isEmpty())
        return;
    m_db = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

std::unique_ptr<Recordset> SqliteBackend::Query(const QString& tsql)
{
    return QueryNative(TsqlAdapter::Translate(tsql));
}

std::unique_ptr<Recordset> SqliteBackend::QueryNative(const QString& sql)
{
    if (!m_db)
        throw ComponentError(u"A sessão do banco de dados está fechada."_s);

    const QByteArray utf8 = sql.toUtf8();
    const char* next = utf8.constData();
    const char* const end = next + utf8.size();
    QStringList columns;
    QList<QVariant> cells;

    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, next, int(end - next), &stmt, &tail);
        if (rc != SQLITE_OK) {
            throw ComponentError(u"%1\nSQL: %2"_s.arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
        }
        next = tail;
        if (!stmt)
            continue; // whitespace or a comment

        const int columnCount = sqlite3_column_count(stmt);
        QVarLengthArray<ColumnKind, 32> kinds;
        QStringList names;
        names.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            kinds.append(KindOf(sqlite3_column_decltype(stmt, i)));
        }
        QList<QVariant> rows;
        rows.reserve(columnCount);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < columnCount; ++i)
                rows.append(ReadColumn(stmt, i, kinds.at(i)));
        }
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(stmt);
            throw ComponentError(u"%1\nSQL: %2"_s.arg(message, sql));
        }
        sqlite3_finalize(stmt);
        if (columnCount > 0 || columns.isEmpty()) {
            columns = std::move(names);
            cells = std::move(rows);
        }
    }
    return std::make_unique<Recordset>(std::move(columns), std::move(cells));
}
