#include "OdbcStatement.h"

#include "ComponentError.h"
#include "DateUtility.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include "OdbcApi.h"
#include "OdbcConnection.h"
#include "OdbcThread.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// SQL Server's own types, as its drivers describe them.
constexpr SQLSMALLINT SqlSsTime2 = -154;

enum class Reading { Integer, Double, Real, Decimal, Date, Timestamp, Time, Binary, Text };

Reading ReadingFor(SQLSMALLINT type)
{
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT: // 0 or 1, as the embedded database holds it
        return Reading::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Reading::Double;
    case SQL_REAL:
        return Reading::Real;
    // money, smallmoney, decimal and numeric: as text, which Currency reads
    // exactly; never through double.
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Reading::Decimal;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Reading::Date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Reading::Timestamp;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SqlSsTime2:
        return Reading::Time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Reading::Binary;
    default:
        // char, varchar, their wide and (max) forms, and whatever else the
        // driver can give as text: read as UTF-16, which no charset can cut.
        return Reading::Text;
    }
}

QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API must be UTF-16");
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

QString InfoText(void* connection, SQLUSMALLINT what)
{
    if (!connection)
        return {};
    std::array<SQLWCHAR, 256> text{};
    SQLSMALLINT bytes = 0;
    constexpr SQLSMALLINT textBytes{sizeof text}; // braced: a size that did not fit would not compile
    const SQLRETURN rc = SQLGetInfoW(static_cast<SQLHDBC>(connection), what, text.data(), textBytes, &bytes);
    if (!SQL_SUCCEEDED(rc))
        return {};
    const qsizetype length = qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), qsizetype(text.size()) - 1);
    return FromWide(text.data(), length).trimmed();
}

} // namespace

QString OdbcDbmsName(void* connection)
{
    return InfoText(connection, SQL_DBMS_NAME);
}

QString OdbcDriverName(void* connection)
{
    return InfoText(connection, SQL_DRIVER_NAME);
}

OdbcStatement::OdbcStatement(void* connection, int queryTimeoutSeconds, Heartbeat& heartbeat, QString timeoutOrigin)
    : m_queryTimeout(queryTimeoutSeconds)
    , m_timeoutOrigin(std::move(timeoutOrigin))
    , m_heartbeat(heartbeat)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!connection || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connection), &statement))) {
        const QString detail = OdbcDiagnosticText(OdbcDiagnostics(SQL_HANDLE_DBC, connection));
        throw ComponentError(u"Não foi possível preparar um comando ODBC. %1"_s.arg(detail));
    }
    m_connection = connection;
    m_statement = statement;
    // Counted by the driver as time without an answer, not as the length of
    // the statement: rows that keep arriving never time out.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeoutSeconds)), 0);
}

QString OdbcStatement::TimeoutMessage(int queryTimeoutSeconds, const QString& origin)
{
    QString message = u"O servidor ficou %1 s sem responder à consulta; nenhum script foi gerado.\n"_s
                      u"Verifique a rede e o servidor."_s.arg(queryTimeoutSeconds);
    if (!origin.isEmpty())
        message += u' ' + origin;
    return message;
}

OdbcStatement::~OdbcStatement()
{
    if (m_statement)
        SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_statement));
}

void OdbcStatement::Cancel()
{
    m_cancelled.store(true);
    // ODBC allows SQLCancel from another thread on a statement in use.
    SQLCancel(static_cast<SQLHSTMT>(m_statement));
}

void OdbcStatement::ThrowCancelled()
{
    // Whatever the cancel left unread is dropped, so the statement takes the
    // next Execute.
    SQLFreeStmt(static_cast<SQLHSTMT>(m_statement), SQL_CLOSE);
    m_pending = false;
    m_cancelled.store(false);
    throw CancelledError();
}

void OdbcStatement::Fail(const QString& what)
{
    // The call failed because it was cancelled (HY008), not the database.
    ThrowIfCancelled();
    const QList<OdbcDiagnostic> diagnostics = OdbcDiagnostics(SQL_HANDLE_STMT, m_statement);
    QString message = OdbcDiagnosticText(diagnostics);
    const bool timedOut = std::any_of(diagnostics.cbegin(), diagnostics.cend(),
                                      [](const OdbcDiagnostic& d) { return d.state.startsWith(u"HYT"); });
    if (timedOut)
        throw ComponentError(TimeoutMessage(m_queryTimeout, m_timeoutOrigin) + u'\n' + message);
    if (message.isEmpty())
        message = u"O driver ODBC falhou sem mensagem (%1)."_s.arg(what);
    // FreeTDS reports a lost connection as "Unknown error"; say what it is.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(static_cast<SQLHDBC>(m_connection), SQL_ATTR_CONNECTION_DEAD, &dead, 0,
                                        nullptr))
        && dead == SQL_CD_TRUE) {
        message = u"A conexão com o servidor foi perdida.\n"_s + message;
    }
    throw ComponentError(message);
}

void OdbcStatement::Execute(const QString& sql)
{
    const SQLHSTMT statement = static_cast<SQLHSTMT>(m_statement);
    ThrowIfCancelled();
    SQLFreeStmt(statement, SQL_CLOSE);
    const std::optional<SQLINTEGER> length = OdbcLength<SQLINTEGER>(sql.size());
    if (!length) {
        throw ComponentError(u"O comando tem %1 caracteres, e o ODBC aceita no máximo %2."_s.arg(
            QString::number(sql.size()), QString::number(std::numeric_limits<SQLINTEGER>::max())));
    }
    auto* text = const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16()));
    const SQLRETURN rc = SQLExecDirectW(statement, text, *length);
    m_heartbeat.Beat();
    if (rc == SQL_NO_DATA) {
        ThrowIfCancelled();
        // Nothing to return (for example a batch of SET statements).
        m_pending = false;
        return;
    }
    if (!SQL_SUCCEEDED(rc))
        Fail(u"SQLExecDirect"_s);
    m_pending = true;
}

bool OdbcStatement::NextResult()
{
    const SQLRETURN rc = SQLMoreResults(static_cast<SQLHSTMT>(m_statement));
    m_heartbeat.Beat();
    if (rc == SQL_NO_DATA) {
        ThrowIfCancelled(); // a cancelled batch can look finished
        return false;
    }
    if (!SQL_SUCCEEDED(rc))
        Fail(u"SQLMoreResults"_s);
    return true;
}

namespace {

// Reads a variable-length value in pieces until it is whole. `terminator` is
// the room the driver keeps at the end of each piece for the terminating
// null. Nothing when the value is NULL.
std::optional<QByteArray> ReadPieces(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType, qsizetype terminator,
                                     const std::function<void()>& fail, Heartbeat& heartbeat)
{
    QByteArray whole;
    std::array<char, 16384> piece;
    const qsizetype room = qsizetype(piece.size()) - terminator;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, column, cType, piece.data(), SQLLEN(piece.size()), &indicator);
        if (rc == SQL_NO_DATA)
            return whole; // the previous piece was the last
        if (!SQL_SUCCEEDED(rc))
            fail();
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // A piece that filled the buffer: the total is unknown (SQL_NO_TOTAL)
        // or larger than the room, and more follows.
        if (rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room)) {
            whole.append(piece.data(), room);
            // A long value may take many packets; the row's fetch beat for
            // its first piece.
            heartbeat.Beat();
            continue;
        }
        if (indicator < 0 || indicator > room)
            fail();
        whole.append(piece.data(), qsizetype(indicator));
        return whole;
    }
}

template<typename T>
std::optional<T> ReadFixed(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType,
                           const std::function<void()>& fail)
{
    T value{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement, column, cType, &value, SQLLEN(sizeof value), &indicator);
    if (!SQL_SUCCEEDED(rc))
        fail();
    if (indicator == SQL_NULL_DATA)
        return std::nullopt;
    return value;
}

QVariant ReadValue(SQLHSTMT statement, SQLUSMALLINT column, Reading reading, const std::function<void()>& fail,
                   Heartbeat& heartbeat)
{
    switch (reading) {
    case Reading::Integer:
        if (const auto v = ReadFixed<SQLBIGINT>(statement, column, SQL_C_SBIGINT, fail))
            return QVariant::fromValue<qint64>(*v);
        return {};
    case Reading::Double:
        if (const auto v = ReadFixed<SQLDOUBLE>(statement, column, SQL_C_DOUBLE, fail))
            return double(*v);
        return {};
    case Reading::Real:
        // At its exact value, as a double: a float's shortest text loses
        // digits a money amount needs (1234567.875 shows as 1234567.9).
        if (const auto v = ReadFixed<SQLREAL>(statement, column, SQL_C_FLOAT, fail))
            return double(*v);
        return {};
    case Reading::Date:
        if (const auto v = ReadFixed<SQL_DATE_STRUCT>(statement, column, SQL_C_TYPE_DATE, fail))
            return DateUtility::MakeDateTime(QDate(v->year, v->month, v->day));
        return {};
    case Reading::Timestamp:
        if (const auto v = ReadFixed<SQL_TIMESTAMP_STRUCT>(statement, column, SQL_C_TYPE_TIMESTAMP, fail)) {
            return DateUtility::FromFields(QDate(v->year, v->month, v->day), v->hour, v->minute, v->second,
                                           v->fraction);
        }
        return {};
    case Reading::Time:
    case Reading::Text:
        if (const auto bytes = ReadPieces(statement, column, SQL_C_WCHAR, sizeof(SQLWCHAR), fail, heartbeat)) {
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes->constData()),
                                      bytes->size() / qsizetype(sizeof(char16_t)));
        }
        return {};
    case Reading::Decimal:
        if (const auto bytes = ReadPieces(statement, column, SQL_C_CHAR, 1, fail, heartbeat))
            return QString::fromLatin1(*bytes).trimmed();
        return {};
    case Reading::Binary:
        if (const auto bytes = ReadPieces(statement, column, SQL_C_BINARY, 0, fail, heartbeat))
            return *bytes;
        return {};
    }
    return {};
}

} // namespace

bool OdbcStatement::ReadResult(std::unique_ptr<Recordset>& result)
{
    const SQLHSTMT statement = static_cast<SQLHSTMT>(m_statement);
    const auto fail = [this] { Fail(u"SQLGetData"_s); };
    for (;;) {
        if (!m_pending && !NextResult())
            return false;
        m_pending = false;

        SQLSMALLINT columnCount = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &columnCount)))
            Fail(u"SQLNumResultCols"_s);
        if (columnCount == 0)
            continue; // a row count, not a result set

        QStringList columns;
        QList<Reading> readings;
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i) {
            std::array<SQLWCHAR, 512> name{};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeColW(statement, i, name.data(), OdbcBufferLength<SQLSMALLINT, decltype(name)>(), &nameLength,
                                               &type, &size, &digits, &nullable)))
                Fail(u"SQLDescribeCol"_s);
            columns << FromWide(name.data(), qMin<qsizetype>(nameLength, qsizetype(name.size()) - 1));
            readings << ReadingFor(type);
        }

        QList<QVariant> cells;
        for (;;) {
            const SQLRETURN rc = SQLFetch(statement);
            m_heartbeat.Beat();
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                Fail(u"SQLFetch"_s);
            for (SQLUSMALLINT i = 0; i < SQLUSMALLINT(columnCount); ++i)
                cells.append(ReadValue(statement, SQLUSMALLINT(i + 1), readings.at(i), fail, m_heartbeat));
        }
        // A cancel between two fetches may end the rows early without an error.
        ThrowIfCancelled();
        result = std::make_unique<Recordset>(std::move(columns), std::move(cells));
        return true;
    }
}
