#include "SqliteBackend.h"

#include "ComponentError.h"
#include "DateUtility.h"
#include "SqliteFunctions.h"
#include "TsqlAdapter.h"

#include <QFileInfo>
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
        if (kind != ColumnKind::DateTime)
            return text;
        // Unreadable text stays text, so a caller can tell it is no date.
        if (const auto value = DateUtility::ParseIsoDateTime(text))
            return *value;
        return text;
    }
    }
}

} // namespace

SqliteBackend::SqliteBackend(const QString& path)
{
    // A missing file must fail here, with the path in the message, not be
    // created empty and then fail on every table.
    if (path != u":memory:"_s && !QFileInfo(path).isFile())
        throw ComponentError(u"Banco de dados SQLite não encontrado: %1"_s.arg(path));

    // Opened with the SQLite this program links, never through Qt's QSQLITE
    // plugin: on Windows that plugin carries a SQLite of its own, and a
    // handle of one copy used through the other's functions is undefined.
    // The name goes in UTF-8, which SQLite expects on every platform. One
    // thread uses the handle: no mutex, as QSQLITE opened it, which also
    // keeps the page cache from growing anew on every generation.
    constexpr int Mode = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, Mode, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "sem memória");
        Close();
        throw ComponentError(u"Não foi possível abrir o banco de dados SQLite %1: %2"_s.arg(path, message));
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
    sqlite3_close(m_db);
    m_db = nullptr;
}

void SqliteBackend::Cancel()
{
    m_cancelled.store(true);
    // Safe from another thread while the handle is open: it only sets a flag
    // that the running statement polls. The session never closes the handle
    // while a query runs.
    if (m_db)
        sqlite3_interrupt(m_db);
}

void SqliteBackend::ThrowCancelled()
{
    m_cancelled.store(false);
    throw CancelledError();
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
        if (m_cancelled.load(std::memory_order_relaxed))
            ThrowCancelled();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, next, int(end - next), &stmt, &tail);
        if (rc == SQLITE_INTERRUPT)
            ThrowCancelled();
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
        if (rc == SQLITE_INTERRUPT) {
            sqlite3_finalize(stmt);
            ThrowCancelled();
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
