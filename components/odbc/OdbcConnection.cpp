#include "OdbcConnection.h"

#include "OdbcApi.h"

#include <odbcinst.h>

#include <array>

static_assert(OdbcConnection::MaxConnectionStringLength == std::numeric_limits<SQLSMALLINT>::max());

using namespace Qt::StringLiterals;

namespace {

QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API must be UTF-16");
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

SQLHENV NewEnvironment()
{
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        return SQL_NULL_HENV;
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return environment;
}

// Names listed by SQLDriversW or SQLDataSourcesW, one per call.
template<typename Next>
QStringList ListNames(Next next)
{
    QStringList names;
    SQLHENV environment = NewEnvironment();
    if (!environment)
        return names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        std::array<SQLWCHAR, 512> name{};
        std::array<SQLWCHAR, 2048> detail{};
        SQLSMALLINT nameLength = 0, detailLength = 0;
        const SQLRETURN rc = next(environment, direction, name.data(), OdbcBufferLength<SQLSMALLINT, decltype(name)>(),
                                  &nameLength, detail.data(), OdbcBufferLength<SQLSMALLINT, decltype(detail)>(),
                                  &detailLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        names << FromWide(name.data(), qMin<qsizetype>(nameLength, qsizetype(name.size()) - 1));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return names;
}

} // namespace

QList<OdbcDiagnostic> OdbcDiagnostics(short handleType, void* handle)
{
    QList<OdbcDiagnostic> records;
    if (!handle)
        return records;
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, 2048> message{};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state.data(), &native, message.data(),
                                            OdbcBufferLength<SQLSMALLINT, decltype(message)>(), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        const qsizetype shown = qMin<qsizetype>(length, qsizetype(message.size()) - 1);
        records.append({FromWide(state.data(), 5), FromWide(message.data(), shown)});
    }
    return records;
}

QString OdbcDiagnosticText(const QList<OdbcDiagnostic>& diagnostics)
{
    QStringList lines;
    for (const OdbcDiagnostic& record : diagnostics)
        lines << u"[%1] %2"_s.arg(record.state, record.message);
    return lines.join(u'\n');
}

OdbcConnection::~OdbcConnection()
{
    Close();
}

QList<OdbcDiagnostic> OdbcConnection::Connect(const QString& connectionString, int loginTimeoutSeconds)
{
    Close();
    m_environment = NewEnvironment();
    if (!m_environment)
        return {{u"HY001"_s, u"Não foi possível criar o ambiente ODBC (o gerenciador de drivers está instalado?)."_s}};
    SQLHDBC connection = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, static_cast<SQLHENV>(m_environment), &connection))) {
        const auto diagnostics = OdbcDiagnostics(SQL_HANDLE_ENV, m_environment);
        Close();
        return diagnostics;
    }
    m_connection = connection;
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);

    // The exact length: no terminator is needed, and none is sent. A longer
    // string is refused: its length would wrap, and a password be cut short.
    const std::optional<SQLSMALLINT> length = OdbcLength<SQLSMALLINT>(connectionString.size());
    if (!length) {
        Close();
        return {{u"HY090"_s, u"A cadeia de conexão tem %1 caracteres, e o ODBC aceita no máximo %2."_s.arg(
                                 QString::number(connectionString.size()), QString::number(MaxConnectionStringLength))}};
    }
    auto* text = const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(connectionString.utf16()));
    std::array<SQLWCHAR, 1024> completed{};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(connection, nullptr, text, *length, completed.data(),
                                           OdbcBufferLength<SQLSMALLINT, decltype(completed)>(), &completedLength,
                                           SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        auto diagnostics = OdbcDiagnostics(SQL_HANDLE_DBC, m_connection);
        if (diagnostics.isEmpty())
            diagnostics.append({u"HY000"_s, u"O driver ODBC recusou a conexão sem mensagem."_s});
        Close();
        return diagnostics;
    }
    m_connected = true;
    return {};
}

void OdbcConnection::Close()
{
    if (m_connection) {
        if (m_connected)
            SQLDisconnect(static_cast<SQLHDBC>(m_connection));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_connection));
    }
    if (m_environment)
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(m_environment));
    m_connection = nullptr;
    m_environment = nullptr;
    m_connected = false;
}

QStringList OdbcConnection::InstalledDrivers()
{
    return ListNames([](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT nameSize,
                        SQLSMALLINT* nameLength, SQLWCHAR* detail, SQLSMALLINT detailSize, SQLSMALLINT* detailLength) {
        return SQLDriversW(env, direction, name, nameSize, nameLength, detail, detailSize, detailLength);
    });
}

QStringList OdbcConnection::DataSources()
{
    return ListNames([](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT nameSize,
                        SQLSMALLINT* nameLength, SQLWCHAR* detail, SQLSMALLINT detailSize, SQLSMALLINT* detailLength) {
        return SQLDataSourcesW(env, direction, name, nameSize, nameLength, detail, detailSize, detailLength);
    });
}

QString OdbcConnection::DataSourceAttribute(const QString& dataSource, const QString& key)
{
    // Through the driver manager, which knows where odbc.ini is (ODBCINI,
    // the user's and the system's; the registry on Windows).
    const auto wide = [](const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); };
    const QString none;
    const QString fileName = u"odbc.ini"_s;
    std::array<SQLWCHAR, 1024> value{};
    const int length = SQLGetPrivateProfileStringW(wide(dataSource), wide(key), wide(none),
                                                   reinterpret_cast<LPWSTR>(value.data()),
                                                   OdbcBufferLength<int, decltype(value)>(), wide(fileName));
    if (length <= 0)
        return {};
    return FromWide(value.data(), qMin<qsizetype>(length, qsizetype(value.size()) - 1));
}
