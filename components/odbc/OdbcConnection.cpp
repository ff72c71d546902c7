#include "OdbcConnection.h"

#include "OdbcApi.h"

#include <array>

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
        const SQLRETURN rc = next(environment, direction, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                  detail.data(), SQLSMALLINT(detail.size()), &detailLength);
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
                                            SQLSMALLINT(message.size()), &length);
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

    // The exact length: no terminator is needed, and none is sent.
    auto* text = const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(connectionString.utf16()));
    std::array<SQLWCHAR, 1024> completed{};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(connection, nullptr, text, SQLSMALLINT(connectionString.size()),
                                           completed.data(), SQLSMALLINT(completed.size()), &completedLength,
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
