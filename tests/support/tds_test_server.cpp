// tds_test_server: a stand-in for SQL Server, for the test suite only. It
// speaks enough TDS 7.4 for FreeTDS's ODBC driver to log in and run queries,
// and answers them from a SQLite file through the project's T-SQL translator.
//
//   tds_test_server DATABASE.sqlite [--user U] [--password P] [--delay-ms N]
//                   [--result-delay-ms N]
//                   [--drop-after K] [--silent-after K] [--silent-login]
//                   [--short-batch K] [--long-batch K]
//                   [--database NAME] [--default-database NAME]
//                   [--land-in NAME] [--port N] [--instance NAME]
//                   [--log FILE] [--login-log FILE] [--create-demo]
//
// --create-demo first builds the embedded demo database at DATABASE.sqlite,
// as the program builds it.
//
// Listens on 127.0.0.1 on a free port (or --port) and prints "PORT <n>" as
// its first line. With --instance it also answers SQL Server Browser
// requests on UDP port 1434 for that instance name, with its port, as a
// named instance (SERVIDOR\INSTANCIA) is found. Exits when its standard input reaches end of file (so it dies with
// the test that started it) or on SIGTERM. One thread per connection.
//
// Supported:
//  - PRELOGIN without encryption; LOGIN7 with a user and password check
//    (error 18456 on a mismatch); the client's packet size.
//  - SQL batches: split at the ';' outside literals and comments, each
//    statement translated and run on SQLite, one result set per statement
//    (ROW data as wire types chosen from the declared column types, see
//    TdsTypes.h). SET statements are accepted and ignored.
//  - An error stops the batch, as a compile error does on SQL Server: the
//    statements before it keep their results, the ones after it never run.
//    A conversion error comes after the result's metadata and the rows
//    before it, as SQL Server sends it; any other error comes alone.
//    The error carries SQLite's message, class 16; 208 for a missing table,
//    207 for a missing column, 102 for a syntax error, 50000 otherwise.
//  - ATTENTION is acknowledged with a DONE carrying the attention flag. One
//    that comes during --delay-ms's wait cancels the batch: it is not run,
//    and the acknowledgement is its whole answer, at once. Answers are
//    otherwise sent whole, so nothing is left to cancel.
//    Transaction-manager requests are acknowledged and ignored.
//  - The one request Qt's QODBC sends on its own at connect time: SET
//    QUOTED_IDENTIFIER ON through sp_cursoropen (it runs it on a scrollable
//    query), answered as a cursor that did not open.
//  - --result-delay-ms N waits before each result set of a batch and sends
//    each one as it is ready, in packets of an unfinished message, as a
//    server working through a long batch over a slow link does.
//  - --delay-ms waits before answering each batch; --drop-after K resets the
//    connection that sends the K-th batch of the server's life (counted over
//    all connections, connect-time batches included) without answering it;
//    --log appends every batch, dropped ones too, as received: the decimal
//    byte count of its UTF-8 text, a line feed, the text, a line feed.
//  - --short-batch K answers the K-th batch (counted as for --drop-after)
//    without the result set of its last statement; --long-batch K with the
//    last one twice: a server that answers a batch short or long.
//  - --silent-after K stops answering from the K-th batch on (counted as
//    for --drop-after), with the connection left open: a link that died
//    without a reset. ATTENTION is not answered either. --silent-login
//    accepts connections and never answers anything.
//  - The login's password, and its database when --database is given, must
//    match exactly as received (error 18456, or 4060 for the database);
//    a login that names no database is in --default-database (master
//    unless given), and with --land-in every login is in that database
//    whatever it names, as when a driver drops the attribute. DB_NAME()
//    answers the database the connection is in.
//    --login-log appends each login as received, one line of
//    user TAB password TAB database, each with its characters' code points
//    below 32 written as \xNN.
//
// Not supported: encryption; other RPC requests (server cursors, that is a
// QSqlQuery not set forward-only; prepared statements; procedure calls), which
// are answered with an error; parameters; MARS; transactions.

#include "ComponentError.h"
#include "DemoDatabase.h"
#include "SqliteFunctions.h"
#include "TdsTypes.h"
#include "TsqlAdapter.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace TdsTypes;

namespace {

struct Options {
    QString database;
    QString user = u"sa"_s;
    QString password = u"Teste#123"_s;
    int delayMs = 0;
    int resultDelayMs = 0;
    bool createDemo = false;
    int dropAfter = 0;
    int silentAfter = 0;
    int shortBatch = 0;
    int longBatch = 0;
    bool silentLogin = false;
    QString expectedDatabase;
    QString defaultDatabase = u"master"_s;
    QString landIn;
    int port = 0;
    QString instance;
    QString logPath;
    QString loginLogPath;
};

Options g_options;
std::atomic<int> g_batchCount {0};
std::mutex g_logMutex;
FILE* g_log = nullptr;
FILE* g_loginLog = nullptr;

enum PacketType : quint8 {
    SqlBatch = 1,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    TransactionManager = 14,
    Login7 = 16,
    PreLogin = 18,
};

enum TokenType : quint8 {
    ColMetadataToken = 0x81,
    ErrorToken = 0xAA,
    LoginAckToken = 0xAD,
    RowToken = 0xD1,
    EnvChangeToken = 0xE3,
    DoneToken = 0xFD,
    DoneProcToken = 0xFE,
    ReturnStatusToken = 0x79,
    ReturnValueToken = 0xAC,
};

enum DoneStatus : quint16 {
    DoneFinal = 0x00,
    DoneMore = 0x01,
    DoneError = 0x02,
    DoneCount = 0x10,
    DoneAttention = 0x20,
};

constexpr quint16 SelectCommand = 0xC1;
constexpr int HeaderSize = 8;
constexpr qsizetype MaxMessage = 64 * 1024 * 1024;

quint32 ReadU16(const QByteArray& data, qsizetype at)
{
    return quint8(data[at]) | quint32(quint8(data[at + 1])) << 8;
}

quint32 ReadU32(const QByteArray& data, qsizetype at)
{
    return ReadU16(data, at) | ReadU16(data, at + 2) << 16;
}

QString FromUtf16(const QByteArray& data, qsizetype at, qsizetype characters)
{
    QString text(characters, Qt::Uninitialized);
    for (qsizetype i = 0; i < characters; ++i)
        text[i] = QChar(char16_t(ReadU16(data, at + 2 * i)));
    return text;
}

void PutDone(QByteArray& out, quint8 token, quint16 status, quint16 command, quint64 rows)
{
    PutU8(out, token);
    PutU16(out, status);
    PutU16(out, command);
    PutU64(out, rows);
}

void PutDone(QByteArray& out, quint16 status, quint16 command, quint64 rows)
{
    PutDone(out, DoneToken, status, command, rows);
}

void PutError(QByteArray& out, quint32 number, quint8 severity, const QString& message)
{
    QByteArray body;
    PutU32(body, number);
    PutU8(body, 1); // state
    PutU8(body, severity);
    PutUsVarChar(body, message);
    PutBVarChar(body, u"tds_test_server"_s);
    PutBVarChar(body, {}); // procedure
    PutU32(body, 1); // line
    PutU8(out, ErrorToken);
    PutU16(out, quint32(body.size()));
    out.append(body);
}

void PutEnvChange(QByteArray& out, quint8 type, const QByteArray& values)
{
    PutU8(out, EnvChangeToken);
    PutU16(out, quint32(values.size() + 1));
    PutU8(out, type);
    out.append(values);
}

void PutEnvChange(QByteArray& out, quint8 type, const QString& newValue, const QString& oldValue)
{
    QByteArray values;
    PutBVarChar(values, newValue);
    PutBVarChar(values, oldValue);
    PutEnvChange(out, type, values);
}

// Control characters (a NUL a client appended, say) made visible.
QString Visible(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() < 32)
            shown += u"\\x%1"_s.arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

void LogLogin(const QString& user, const QString& password, const QString& database)
{
    if (!g_loginLog)
        return;
    const QByteArray line = (Visible(user) + u'\t' + Visible(password) + u'\t' + Visible(database)).toUtf8();
    const std::lock_guard lock(g_logMutex);
    std::fprintf(g_loginLog, "%s\n", line.constData());
    std::fflush(g_loginLog);
}

void LogBatch(const QString& sql)
{
    if (!g_log)
        return;
    const QByteArray text = sql.toUtf8();
    const std::lock_guard lock(g_logMutex);
    std::fprintf(g_log, "%lld\n", static_cast<long long>(text.size()));
    std::fwrite(text.constData(), 1, size_t(text.size()), g_log);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

// The statements of a batch: split at each ';' the tokenizer finds outside
// literals, identifiers and comments; empty ones left out.
QStringList SplitStatements(const QString& sql)
{
    QStringList statements;
    qsizetype start = 0;
    bool significant = false;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(sql)) {
        if (token.kind == TsqlAdapter::TokenKind::Punct && token.text == u";") {
            const qsizetype at = token.text.data() - sql.constData();
            if (significant)
                statements.append(sql.mid(start, at - start));
            start = at + 1;
            significant = false;
        } else if (token.kind != TsqlAdapter::TokenKind::Whitespace && token.kind != TsqlAdapter::TokenKind::Comment) {
            significant = true;
        }
    }
    if (significant)
        statements.append(sql.mid(start));
    return statements;
}

QString FirstWord(const QString& statement)
{
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(statement)) {
        if (token.kind == TsqlAdapter::TokenKind::Word)
            return token.text.toString().toUpper();
        if (token.kind != TsqlAdapter::TokenKind::Whitespace && token.kind != TsqlAdapter::TokenKind::Comment)
            return {};
    }
    return {};
}

// SQL Server's numbers for the errors tests are likely to provoke.
quint32 ErrorNumber(const QString& message)
{
    if (message.startsWith(u"no such table"_s))
        return 208;
    if (message.startsWith(u"no such column"_s))
        return 207;
    if (message.contains(u"syntax error"_s))
        return 102;
    return 50000;
}

struct RpcParameter {
    quint8 status = 0; // 0x01: output
    qint64 integer = 0;
    QString text;
};

// The procedure ("#<id>" for the well-known ones, or the name) and the
// parameters of an RPC request; only integer and Unicode text parameters are
// read, as FreeTDS sends for its cursor and prepare calls.
bool ReadRpc(const QByteArray& payload, QString& procedure, QList<RpcParameter>& parameters)
{
    qsizetype at = payload.size() >= 4 ? ReadU32(payload, 0) : 0; // ALL_HEADERS
    const auto has = [&](qsizetype bytes) { return at + bytes <= payload.size(); };
    if (!has(2))
        return false;
    const quint32 nameLength = ReadU16(payload, at);
    at += 2;
    if (nameLength == 0xFFFF) {
        if (!has(2))
            return false;
        procedure = u"#%1"_s.arg(ReadU16(payload, at));
        at += 2;
    } else {
        if (!has(2 * nameLength))
            return false;
        procedure = FromUtf16(payload, at, nameLength);
        at += 2 * nameLength;
    }
    at += 2; // option flags
    while (has(1)) {
        RpcParameter parameter;
        at += 1 + 2 * qsizetype(quint8(payload[at])); // name
        if (!has(2))
            return false;
        parameter.status = quint8(payload[at]);
        const quint8 type = quint8(payload[at + 1]);
        at += 2;
        if (type == 0x26) { // INTN
            if (!has(2) || !has(2 + quint8(payload[at + 1])))
                return false;
            const int length = quint8(payload[at + 1]);
            for (int k = length - 1; k >= 0; --k)
                parameter.integer = parameter.integer << 8 | quint8(payload[at + 2 + k]);
            at += 2 + length;
        } else if (type == 0x63 || type == 0xE7) { // NTEXT, NVARCHAR
            const int lengthSize = type == 0x63 ? 4 : 2;
            at += lengthSize + 5; // maximum length, collation
            if (!has(lengthSize))
                return false;
            const quint32 length = lengthSize == 4 ? ReadU32(payload, at) : ReadU16(payload, at);
            at += lengthSize;
            if (length != (lengthSize == 4 ? 0xFFFFFFFFu : 0xFFFFu)) {
                if (!has(length))
                    return false;
                parameter.text = FromUtf16(payload, at, length / 2);
                at += length;
            }
        } else {
            return false;
        }
        parameters.append(parameter);
    }
    return true;
}

class Connection
{
public:
    Connection(int socket, quint16 spid)
        : m_socket(socket)
        , m_spid(spid)
    {
    }
    ~Connection()
    {
        if (m_db)
            sqlite3_close(m_db);
        ::close(m_socket);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Serve();

private:
    bool ReadExactly(char* data, qsizetype size);
    bool Receive(quint8& type, QByteArray& payload);
    // `endOfMessage` false: more of the same reply follows.
    bool Send(const QByteArray& payload, bool endOfMessage = true);
    QByteArray PreloginResponse() const;
    bool Login(const QByteArray& payload);
    bool Batch(const QByteArray& payload);
    bool AttentionDuringDelay();
    void RunBatch(const QString& sql, QByteArray& out, int number);
    bool RunStatement(const QString& tsql, QByteArray& out);
    bool RunSqlite(sqlite3_stmt* stmt, QByteArray& out);
    void Fail(QByteArray& out, const QString& message);
    void Drop();
    void Silence();
    bool RemoteCall(const QByteArray& payload);

    int m_socket;
    quint16 m_spid;
    quint8 m_packetId = 0;
    int m_packetSize = 4096;
    quint32 m_tdsVersion = 0;
    sqlite3* m_db = nullptr;
    QByteArray m_database; // UTF-8, for DB_NAME()
    qsizetype m_lastDoneStatus = -1; // where the status of the last DONE written is
};

void Connection::Serve()
{
    if (g_options.silentLogin) {
        Silence();
        return;
    }
    quint8 type = 0;
    QByteArray payload;
    bool loggedIn = false;
    while (Receive(type, payload)) {
        bool keep = true;
        switch (type) {
        case PreLogin:
            keep = Send(PreloginResponse());
            break;
        case Login7:
            keep = loggedIn = Login(payload);
            break;
        case SqlBatch:
            keep = loggedIn && Batch(payload);
            break;
        case Attention: {
            QByteArray out;
            PutDone(out, DoneAttention, 0, 0);
            keep = Send(out);
            break;
        }
        case TransactionManager: {
            QByteArray out;
            PutDone(out, DoneFinal, 0, 0);
            keep = Send(out);
            break;
        }
        case Rpc:
            keep = loggedIn && RemoteCall(payload);
            break;
        default:
            std::fprintf(stderr, "tds_test_server: packet type %u not supported\n", unsigned(type));
            keep = false;
        }
        if (!keep)
            return;
    }
}

bool Connection::ReadExactly(char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::recv(m_socket, data, size_t(size), 0);
        if (n <= 0)
            return false;
        // Acknowledged at once: a client that holds the last packet of a long
        // batch until the earlier ones are acknowledged would otherwise wait
        // for Linux's delayed acknowledgement, up to 40 ms a round trip that
        // --delay-ms alone is meant to set.
        const int quickAck = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
        data += n;
        size -= n;
    }
    return true;
}

// One message: the payloads of its packets up to the one marked end of
// message.
bool Connection::Receive(quint8& type, QByteArray& payload)
{
    payload.clear();
    for (;;) {
        char header[HeaderSize];
        if (!ReadExactly(header, HeaderSize))
            return false;
        type = quint8(header[0]);
        const quint8 status = quint8(header[1]);
        const int length = quint8(header[2]) << 8 | quint8(header[3]);
        if (length < HeaderSize || payload.size() + length > MaxMessage)
            return false;
        const qsizetype at = payload.size();
        payload.resize(at + length - HeaderSize);
        if (!ReadExactly(payload.data() + at, length - HeaderSize))
            return false;
        if (status & 0x01)
            return true;
    }
}

// A reply in as many packets of the negotiated size as it takes, handed to
// the socket in one piece: packet by packet, Nagle's algorithm would hold the
// last one back until the client's delayed acknowledgement, 40 ms a reply.
bool Connection::Send(const QByteArray& payload, bool endOfMessage)
{
    const qsizetype chunk = m_packetSize - HeaderSize;
    QByteArray packets;
    packets.reserve(payload.size() + (payload.size() / chunk + 1) * HeaderSize);
    qsizetype at = 0;
    do {
        const qsizetype size = std::min(chunk, payload.size() - at);
        const bool last = endOfMessage && at + size == payload.size();
        PutU8(packets, TabularResult);
        PutU8(packets, last ? 0x01 : 0x00);
        PutU8(packets, quint32(size + HeaderSize) >> 8); // big-endian, unlike the rest
        PutU8(packets, quint32(size + HeaderSize));
        PutU8(packets, m_spid >> 8);
        PutU8(packets, m_spid);
        PutU8(packets, ++m_packetId);
        PutU8(packets, 0);
        packets.append(payload.constData() + at, size);
        at += size;
    } while (at < payload.size());
    for (qsizetype sent = 0; sent < packets.size();) {
        const ssize_t n = ::send(m_socket, packets.constData() + sent, size_t(packets.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray Connection::PreloginResponse() const
{
    // Option table (token, big-endian offset and length), then the data.
    const QByteArray version = QByteArray::fromHex("100003e80000"); // 16.0.1000
    const QList<std::pair<quint8, QByteArray>> options = {
        {0x00, version}, {0x01, QByteArray(1, '\x02')}, // ENCRYPT_NOT_SUP
        {0x02, QByteArray(1, '\x00')}, // instance: the default one
        {0x03, QByteArray()}, // thread id: none
        {0x04, QByteArray(1, '\x00')}, // no MARS
    };
    QByteArray table, data;
    qsizetype offset = options.size() * 5 + 1;
    for (const auto& [token, value] : options) {
        PutU8(table, token);
        PutU8(table, quint32(offset + data.size()) >> 8);
        PutU8(table, quint32(offset + data.size()));
        PutU8(table, quint32(value.size()) >> 8);
        PutU8(table, quint32(value.size()));
        data.append(value);
    }
    PutU8(table, 0xFF);
    return table + data;
}

// DB_NAME(): the database the login put the connection in.
void DatabaseName(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* name = static_cast<const QByteArray*>(sqlite3_user_data(context));
    sqlite3_result_text(context, name->constData(), int(name->size()), SQLITE_TRANSIENT);
}

bool Connection::Login(const QByteArray& payload)
{
    constexpr int FixedPart = 94;
    if (payload.size() < FixedPart)
        return false;
    // Offset and length (in characters) of each variable field.
    const auto field = [&payload](int at, bool password = false) {
        const quint32 offset = ReadU16(payload, at);
        const quint32 count = ReadU16(payload, at + 2);
        if (offset + 2 * count > quint32(payload.size()))
            return QString();
        QByteArray bytes = payload.mid(offset, 2 * count);
        if (password) {
            // The client swapped each byte's nibbles and XORed it with 0xA5.
            for (char& b : bytes) {
                const quint8 x = quint8(b) ^ 0xA5;
                b = char(quint8(x << 4 | x >> 4));
            }
        }
        return FromUtf16(bytes, 0, count);
    };
    m_tdsVersion = ReadU32(payload, 4);
    const quint32 requestedSize = ReadU32(payload, 8);
    const QString user = field(40);
    const QString password = field(44, true);
    QString database = field(68);
    if (database.isEmpty())
        database = g_options.defaultDatabase;
    if (!g_options.landIn.isEmpty())
        database = g_options.landIn;
    m_database = database.toUtf8();

    LogLogin(user, password, field(68));

    QByteArray out;
    if (!g_options.expectedDatabase.isEmpty() && !field(68).isEmpty() && field(68) != g_options.expectedDatabase) {
        PutError(out, 4060, 11,
                 u"Cannot open database \"%1\" requested by the login. The login failed."_s.arg(Visible(field(68))));
        PutDone(out, DoneError, 0, 0);
        Send(out);
        return false;
    }
    if (user != g_options.user || password != g_options.password) {
        PutError(out, 18456, 14, u"Login failed for user '%1'."_s.arg(user));
        PutDone(out, DoneError, 0, 0);
        Send(out);
        return false;
    }
    if (sqlite3_open_v2(g_options.database.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK
        || RegisterSqliteFunctions(m_db) != SQLITE_OK
        || sqlite3_create_function(m_db, "DB_NAME", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &m_database,
                                   &DatabaseName, nullptr, nullptr)
               != SQLITE_OK) {
        PutError(out, 4060, 11, u"Cannot open database: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        PutDone(out, DoneError, 0, 0);
        Send(out);
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);

    const int oldSize = m_packetSize;
    if (requestedSize >= 512 && requestedSize <= 32767)
        m_packetSize = int(requestedSize);
    PutEnvChange(out, 1, database, u"master"_s);
    QByteArray collation;
    PutU8(collation, quint32(Collation.size()));
    collation.append(Collation);
    PutU8(collation, 0);
    PutEnvChange(out, 7, collation);
    PutEnvChange(out, 2, u"us_english"_s, QString());

    QByteArray ack;
    PutU8(ack, 1); // interface: T-SQL
    ack.append(QByteArray::fromHex("74000004")); // TDS 7.4, as SQL Server writes it
    PutBVarChar(ack, u"Microsoft SQL Server"_s);
    ack.append(QByteArray::fromHex("100003e8")); // 16.0.1000
    PutU8(out, LoginAckToken);
    PutU16(out, quint32(ack.size()));
    out.append(ack);

    PutEnvChange(out, 4, QString::number(m_packetSize), QString::number(oldSize));
    PutDone(out, DoneFinal, 0, 0);
    return Send(out);
}

// A remote procedure call. The only one answered is sp_cursoropen of a SET
// statement, which QODBC sends at connect time (SET QUOTED_IDENTIFIER ON,
// through a scrollable query, hence a server cursor): it opens no cursor.
// Anything else is refused with an error naming the procedure, also shown on
// standard error so that a test's output says what the client tried.
bool Connection::RemoteCall(const QByteArray& payload)
{
    constexpr quint32 CursorOpen = 2;
    QString procedure;
    QList<RpcParameter> parameters;
    const bool read = ReadRpc(payload, procedure, parameters);
    QByteArray out;
    if (read && procedure == u"#%1"_s.arg(CursorOpen) && parameters.size() >= 2
        && FirstWord(parameters[1].text) == u"SET"_s) {
        PutU8(out, ReturnStatusToken);
        PutU32(out, 0);
        for (qsizetype i = 0; i < parameters.size(); ++i) {
            if (!(parameters[i].status & 0x01))
                continue; // not an output parameter
            PutU8(out, ReturnValueToken);
            PutU16(out, quint32(i));
            PutBVarChar(out, {});
            PutU8(out, 0x01);
            PutU32(out, 0); // user type
            PutU16(out, 0x0001); // nullable
            PutU8(out, 0x26); // INTN 4
            PutU8(out, 4);
            PutU8(out, 4);
            PutU32(out, i == 0 ? 0 : quint32(parameters[i].integer)); // cursor handle 0: none opened
        }
        PutDone(out, DoneProcToken, DoneFinal, 0, 0);
        return Send(out);
    }
    std::fprintf(stderr, "tds_test_server: refused a remote procedure call (%s)\n", qPrintable(procedure));
    PutError(out, 50000, 16,
        u"tds_test_server: remote procedure calls (%1) are not supported; a scrollable QSqlQuery "
        u"asks for a server cursor, a forward-only one does not"_s.arg(procedure));
    PutDone(out, DoneError, 0, 0);
    return Send(out);
}

void Connection::Silence()
{
    // Whatever the client sends (its login, a cancel) is read and ignored
    // until it gives up and closes.
    char buffer[4096];
    while (::recv(m_socket, buffer, sizeof buffer, 0) > 0) {
    }
}

void Connection::Drop()
{
    // A reset rather than an orderly close: the client sees a broken link.
    const linger abrupt {1, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
}

bool Connection::Batch(const QByteArray& payload)
{
    // TDS 7.2 and later put ALL_HEADERS (their total length first) before the text.
    qsizetype at = 0;
    if (m_tdsVersion >= 0x72000000 && payload.size() >= 4) {
        at = ReadU32(payload, 0);
        if (at < 4 || at > payload.size())
            return false;
    }
    const QString sql = FromUtf16(payload, at, (payload.size() - at) / 2);
    LogBatch(sql);
    const int number = ++g_batchCount;
    if (number == g_options.dropAfter) {
        Drop();
        return false;
    }
    if (g_options.silentAfter > 0 && number >= g_options.silentAfter) {
        Silence();
        return false;
    }
    if (g_options.delayMs > 0 && AttentionDuringDelay()) {
        QByteArray out;
        PutDone(out, DoneAttention, 0, 0);
        return Send(out);
    }
    QByteArray out;
    RunBatch(sql, out, number);
    return Send(out);
}

// Waits --delay-ms, as a slow link would, unless the client sends ATTENTION
// first (SQLCancel): then the attention packet is read and true returned.
// Anything else arriving early is left for after the answer.
bool Connection::AttentionDuringDelay()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_options.delayMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd {m_socket, POLLIN, 0};
        if (::poll(&fd, 1, int(left.count())) <= 0)
            continue;
        char header[HeaderSize];
        if (::recv(m_socket, header, HeaderSize, MSG_PEEK) < HeaderSize || quint8(header[0]) != Attention) {
            std::this_thread::sleep_for(left);
            return false;
        }
        quint8 type = 0;
        QByteArray payload;
        return Receive(type, payload);
    }
}

void Connection::RunBatch(const QString& sql, QByteArray& out, int number)
{
    m_lastDoneStatus = -1;
    QStringList statements = SplitStatements(sql);
    // A batch that answers one result set too few, or one too many.
    if (number == g_options.shortBatch && !statements.isEmpty())
        statements.removeLast();
    if (number == g_options.longBatch && !statements.isEmpty())
        statements.append(statements.constLast());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (g_options.resultDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(g_options.resultDelayMs));
            // What is ready goes now; the last statement's answer ends the reply.
            if (!out.isEmpty()) {
                Send(out, false);
                out.clear();
                m_lastDoneStatus = -1;
            }
        }
        if (!RunStatement(statements.at(i), out))
            return; // the error's DONE is the last
    }
    if (m_lastDoneStatus < 0)
        PutDone(out, DoneFinal, 0, 0);
    else
        out[m_lastDoneStatus] = char(out[m_lastDoneStatus] & ~DoneMore);
}

void Connection::Fail(QByteArray& out, const QString& message)
{
    PutError(out, ErrorNumber(message), 16, message);
    PutDone(out, DoneError, 0, 0);
}

bool Connection::RunStatement(const QString& tsql, QByteArray& out)
{
    if (FirstWord(tsql) == u"SET"_s) {
        // Session options (TEXTSIZE, ANSI settings...) mean nothing to SQLite.
        m_lastDoneStatus = out.size() + 1;
        PutDone(out, DoneMore, 0, 0);
        return true;
    }
    const QByteArray sql = TsqlAdapter::Translate(tsql).toUtf8();
    const char* next = sql.constData();
    const char* const end = next + sql.size();
    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, next, int(end - next), &stmt, &next) != SQLITE_OK) {
            Fail(out, QString::fromUtf8(sqlite3_errmsg(m_db)));
            return false;
        }
        if (!stmt)
            continue; // only a comment was left
        const bool ok = RunSqlite(stmt, out);
        sqlite3_finalize(stmt);
        if (!ok)
            return false;
    }
    return true;
}

// One result set: every row is read before anything is written, so that a
// failure of SQLite's half way through sends only the error; a value that does
// not convert fails after the rows before it, as on SQL Server.
bool Connection::RunSqlite(sqlite3_stmt* stmt, QByteArray& out)
{
    const int columns = sqlite3_column_count(stmt);
    QList<QList<SqlValue>> values(columns);
    quint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            SqlValue v;
            v.storage = sqlite3_column_type(stmt, i);
            if (v.storage == SQLITE_INTEGER)
                v.integer = sqlite3_column_int64(stmt, i);
            else if (v.storage == SQLITE_FLOAT)
                v.real = sqlite3_column_double(stmt, i);
            if (v.storage == SQLITE_BLOB) {
                v.bytes
                    = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
            } else if (v.storage != SQLITE_NULL) {
                v.bytes = QByteArray(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
            }
            values[i].append(v);
        }
    }
    if (rc != SQLITE_DONE) {
        Fail(out, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    if (columns == 0) {
        const bool changed = !sqlite3_stmt_readonly(stmt);
        m_lastDoneStatus = out.size() + 1;
        PutDone(out, DoneMore | (changed ? DoneCount : 0), 0, changed ? quint64(sqlite3_changes(m_db)) : 0);
        return true;
    }

    QList<ColumnType> types;
    QByteArray result;
    PutU8(result, ColMetadataToken);
    PutU16(result, quint32(columns));
    for (int i = 0; i < columns; ++i) {
        types.append(Resolve(FromDeclaredType(sqlite3_column_decltype(stmt, i)), values[i]));
        PutU32(result, 0); // user type
        PutU16(result, 0x0001); // nullable
        result.append(TypeInfo(types.last()));
        PutBVarChar(result, QString::fromUtf8(sqlite3_column_name(stmt, i)));
    }
    QString error;
    for (quint64 r = 0; r < rows; ++r) {
        const qsizetype complete = result.size();
        PutU8(result, RowToken);
        for (int i = 0; i < columns; ++i) {
            if (!AppendValue(result, types[i], values[i][qsizetype(r)], error)) {
                // As SQL Server fails a conversion while it sends rows: the
                // metadata and the rows before, then the error.
                result.truncate(complete);
                out.append(result);
                Fail(out, error);
                return false;
            }
        }
    }
    out.append(result);
    m_lastDoneStatus = out.size() + 1;
    PutDone(out, DoneMore | DoneCount, SelectCommand, rows);
    return true;
}

bool ParseArguments(const QStringList& args, Options& options)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == u"--user"_s && hasValue)
            options.user = args[++i];
        else if (arg == u"--password"_s && hasValue)
            options.password = args[++i];
        else if (arg == u"--delay-ms"_s && hasValue)
            options.delayMs = args[++i].toInt(&ok);
        else if (arg == u"--result-delay-ms"_s && hasValue)
            options.resultDelayMs = args[++i].toInt(&ok);
        else if (arg == u"--drop-after"_s && hasValue)
            options.dropAfter = args[++i].toInt(&ok);
        else if (arg == u"--silent-after"_s && hasValue)
            options.silentAfter = args[++i].toInt(&ok);
        else if (arg == u"--short-batch"_s && hasValue)
            options.shortBatch = args[++i].toInt(&ok);
        else if (arg == u"--long-batch"_s && hasValue)
            options.longBatch = args[++i].toInt(&ok);
        else if (arg == u"--silent-login"_s)
            options.silentLogin = true;
        else if (arg == u"--port"_s && hasValue)
            options.port = args[++i].toInt(&ok);
        else if (arg == u"--instance"_s && hasValue)
            options.instance = args[++i];
        else if (arg == u"--database"_s && hasValue)
            options.expectedDatabase = args[++i];
        else if (arg == u"--default-database"_s && hasValue)
            options.defaultDatabase = args[++i];
        else if (arg == u"--land-in"_s && hasValue)
            options.landIn = args[++i];
        else if (arg == u"--log"_s && hasValue)
            options.logPath = args[++i];
        else if (arg == u"--login-log"_s && hasValue)
            options.loginLogPath = args[++i];
        else if (arg == u"--create-demo"_s)
            options.createDemo = true;
        else if (!arg.startsWith(u"--"_s) && options.database.isEmpty())
            options.database = arg;
        else
            return false;
        if (!ok)
            return false;
    }
    return !options.database.isEmpty();
}

// The SQL Server Browser's answer to "which port has instance X" (a
// CLNT_UCAST_INST request: 0x04 and the name), for the one instance served.
void AnswerBrowser(quint16 port)
{
    const int browser = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(1434);
    if (browser < 0 || ::bind(browser, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("tds_test_server: browser port 1434");
        std::_Exit(1);
    }
    const QByteArray info = u"ServerName;SERVIDOR;InstanceName;%1;IsClustered;No;Version;16.0.1000.6;tcp;%2;;"_s
                                .arg(g_options.instance)
                                .arg(port)
                                .toLatin1();
    std::thread([browser, info] {
        for (;;) {
            char request[512];
            sockaddr_in client {};
            socklen_t length = sizeof client;
            const ssize_t n = ::recvfrom(browser, request, sizeof request - 1, 0,
                                         reinterpret_cast<sockaddr*>(&client), &length);
            if (n < 2 || request[0] != 4)
                continue;
            request[n] = 0;
            if (QString::fromLatin1(request + 1).compare(g_options.instance, Qt::CaseInsensitive) != 0)
                continue; // as SQL Server does, an unknown instance gets no answer
            QByteArray answer(1, '\x05');
            PutU8(answer, quint32(info.size()));
            PutU8(answer, quint32(info.size()) >> 8);
            answer.append(info);
            ::sendto(browser, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&client),
                     length);
        }
    }).detach();
}

int Listen(quint16& port)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0)
        return -1;
    // A fixed port is bound again by the next test's server at once.
    const int reuse = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port); // 0: any free port
    socklen_t length = sizeof address;
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 16) != 0
        || ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(server);
        return -1;
    }
    port = ntohs(address.sin_port);
    return server;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (!ParseArguments(args, g_options)) {
        std::fprintf(stderr,
            "usage: tds_test_server DATABASE.sqlite [--user U] [--password P] [--delay-ms N] "
            "[--result-delay-ms N] [--drop-after K] [--silent-after K] [--silent-login] [--short-batch K] "
            "[--long-batch K] [--database NAME] [--default-database NAME] [--land-in NAME] [--port N] [--instance NAME] "
            "[--log FILE] "
            "[--login-log FILE] [--create-demo]\n");
        return 2;
    }
    if (g_options.createDemo) {
        try {
            DemoDatabase::Create(g_options.database, true);
        } catch (const ComponentError& error) {
            std::fprintf(stderr, "tds_test_server: %s\n", qUtf8Printable(error.Message()));
            return 2;
        }
    }
    if (!QFile::exists(g_options.database)) {
        std::fprintf(stderr, "tds_test_server: no database at %s\n", qPrintable(g_options.database));
        return 2;
    }
    if (!g_options.logPath.isEmpty()) {
        g_log = std::fopen(QFile::encodeName(g_options.logPath).constData(), "ab");
        if (!g_log) {
            std::fprintf(stderr, "tds_test_server: cannot open the log %s\n", qPrintable(g_options.logPath));
            return 2;
        }
    }
    if (!g_options.loginLogPath.isEmpty()) {
        g_loginLog = std::fopen(QFile::encodeName(g_options.loginLogPath).constData(), "ab");
        if (!g_loginLog) {
            std::fprintf(stderr, "tds_test_server: cannot open the log %s\n", qPrintable(g_options.loginLogPath));
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    quint16 port = quint16(g_options.port);
    const int server = Listen(port);
    if (server < 0) {
        std::perror("tds_test_server: listen");
        return 1;
    }
    if (!g_options.instance.isEmpty())
        AnswerBrowser(port);
    std::printf("PORT %u\n", unsigned(port));
    std::fflush(stdout);

    quint16 spid = 51;
    for (;;) {
        pollfd fds[2] = {{server, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break; // the parent is gone, or closed our input on purpose
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int noDelay = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            std::thread([client, id = spid++] { Connection(client, id).Serve(); }).detach();
        }
    }
    // Connection threads may be inside SQLite; leave without running any
    // destructor under them.
    if (g_log)
        std::fflush(g_log);
    std::_Exit(0);
}
