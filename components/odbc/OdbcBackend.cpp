#include "OdbcBackend.h"

#include "ComponentError.h"
#include "OdbcConnection.h"
#include "OdbcConnectionAdvice.h"
#include "OdbcConnectionString.h"
#include "OdbcStatement.h"
#include "OdbcThread.h"

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

struct OdbcBackend::Link {
    OdbcConnection connection;
    std::unique_ptr<OdbcStatement> statement;
    // The statement, for a cancel from another thread; set once it is made.
    std::atomic<OdbcStatement*> cancelTarget = nullptr;
    Heartbeat heartbeat;
};

namespace {

// What a silent server is given beyond the timeout before the wait is given
// up: the driver's own timeout, on the thread, comes first when it can.
constexpr std::chrono::milliseconds Grace{3000};
// How long a cancelled call may take to return, from the press, before it is
// left behind: with the watchdog's tenth of a second and the window's own
// work, the user sees the end within a second.
constexpr std::chrono::milliseconds CancelGrace{600};

qint64 SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template<typename Link>
OdbcStatement& RequireStatement(Link& link)
{
    if (!link.statement)
        throw ComponentError(u"A conexão com o servidor não está aberta."_s);
    return *link.statement;
}

bool IsFreeTds(const QString& driverName)
{
    return driverName.contains(u"tdsodbc"_s, Qt::CaseInsensitive)
        || driverName.contains(u"FreeTDS"_s, Qt::CaseInsensitive);
}

} // namespace

OdbcBackend::OdbcBackend(const QString& connectionString, Translator translate, SessionTimeouts timeouts,
                         std::function<bool()> openCancelled)
    : m_timeouts(timeouts)
    , m_openCancelled(std::move(openCancelled))
{
    // Read as the technician meant it before any driver reads it otherwise.
    QString problem;
    m_connectionString = OdbcConnectionString::Normalized(connectionString, OdbcConnection::MaxConnectionStringLength,
                                                          problem);
    if (!problem.isEmpty()) {
        throw ComponentError(u"A cadeia de conexão ODBC não foi usada (%1): %2."_s.arg(MaskPassword(connectionString),
                                                                                       problem));
    }
    try {
        Open(std::move(translate));
    } catch (...) {
        Close();
        throw;
    }
}

void OdbcBackend::Open(Translator translate)
{
    m_ready = false;
    {
        const std::lock_guard lock(m_linkMutex);
        m_link = std::make_shared<Link>();
        m_thread = std::make_unique<OdbcThread>();
        m_canceller = std::make_unique<OdbcThread>();
    }
    Connect(m_connectionString);
    // Owned by the call, which may outlive this frame (OdbcThread::Run).
    auto names = std::make_shared<std::pair<QString, QString>>();
    RunQuery([names](Link& link) {
        names->first = OdbcDriverName(link.connection.Handle());
        names->second = OdbcDbmsName(link.connection.Handle());
    });
    const QString driverName = names->first;
    m_dbmsName = names->second;
    // Asked only while the session opens.
    m_openCancelled = {};
    // FreeTDS without a client charset converts text to the charset of the
    // machine's locale: under a service or LANG=C accented names turn into
    // '?', and a card lookup by name misses. Asked of the driver itself, so
    // that a DSN is covered too.
    if (IsFreeTds(driverName) && !OdbcConnectionString::Find(OdbcConnectionString::Parse(m_connectionString), u"ClientCharset")) {
        QString withCharset = m_connectionString;
        if (!withCharset.trimmed().endsWith(u';'))
            withCharset += u';';
        Connect(withCharset + u"ClientCharset=UTF-8"_s);
    }

    if (m_dbmsName.contains(u"SQLite"_s, Qt::CaseInsensitive)) {
        // A SQLite database would reject the T-SQL; never send it untranslated.
        if (!translate) {
            throw ComponentError(u"A conexão ODBC leva a um banco SQLite (%1), e este programa foi construído sem "
                                 u"o tradutor de T-SQL para SQLite."_s.arg(m_dbmsName));
        }
        m_translate = std::move(translate);
        m_answersEveryResultSet = false;
    }
    const int queryTimeout = m_timeouts.query;
    const QString timeoutOrigin = m_timeouts.Origin(false);
    RunQuery([queryTimeout, timeoutOrigin](Link& link) {
        link.statement = std::make_unique<OdbcStatement>(link.connection.Handle(), queryTimeout, link.heartbeat,
                                                         timeoutOrigin);
        link.cancelTarget = link.statement.get();
    });
    if (!m_translate)
        CheckDatabase();
    m_ready = true;
}

void OdbcBackend::CheckDatabase()
{
    // The database the connection names: in the string, or in its data source.
    const auto attributes = OdbcConnectionString::Parse(m_connectionString);
    QString asked;
    QString where = u"Database=... na conexão"_s;
    if (const auto* database = OdbcConnectionString::Find(attributes, u"Database")) {
        asked = database->value.trimmed();
    } else if (const auto* dsn = OdbcConnectionString::Find(attributes, u"DSN")) {
        asked = OdbcConnection::DataSourceAttribute(dsn->value.trimmed(), u"Database"_s).trimmed();
        where = u"Database na fonte de dados %1 (odbc.ini)"_s.arg(dsn->value.trimmed());
    }
    auto answer = std::make_shared<QString>();
    RunQuery([answer](Link& link) {
        link.statement->Execute(u"SELECT DB_NAME()"_s);
        std::unique_ptr<Recordset> result;
        if (!link.statement->ReadResult(result) || !result || result->Eof())
            throw ComponentError(u"O servidor não disse em que banco de dados a conexão está (SELECT DB_NAME())."_s);
        *answer = result->Value(0).toString();
    });
    m_databaseName = *answer;
    // SQL Server compares database names without case, as the login does.
    if (!asked.isEmpty() && m_databaseName.compare(asked, Qt::CaseInsensitive) != 0) {
        throw ComponentError(
            u"A conexão pede o banco de dados \"%1\", e o servidor abriu \"%2\": nenhum script é gerado de outro "
            u"banco. Verifique %3 e se o usuário tem acesso a esse banco (%4)."_s.arg(
                asked, m_databaseName, where, MaskPassword(m_connectionString)));
    }
}

void OdbcBackend::Reopen()
{
    Close();
    Open(m_translate);
}

namespace {

// FreeTDS reads a braced value up to "};": a braced value that ends the
// string (PWD={...}) would keep its closing brace. An empty attribute after
// it changes nothing for any driver.
QString Terminated(const QString& connectionString)
{
    return connectionString.trimmed().endsWith(u'}') ? connectionString + u';' : connectionString;
}

} // namespace

void OdbcBackend::Connect(const QString& written)
{
    const QString connectionString = Terminated(written);
    auto failure = std::make_shared<QList<OdbcDiagnostic>>();
    const int loginTimeout = m_timeouts.login;
    const auto started = std::chrono::steady_clock::now();
    const std::chrono::milliseconds limit = std::chrono::seconds(loginTimeout) + Grace;
    const auto givenUp = [this, &connectionString, started, limit, loginTimeout] {
        const auto waited = std::chrono::steady_clock::now() - started;
        // Nothing to wait for on a login given up: the connection goes.
        if (m_openCancelled && m_openCancelled())
            throw CancelledError();
        if (CancelGivenUp())
            throw CancelledError();
        if (waited < limit)
            return;
        throw ComponentError(
            u"Não foi possível conectar via ODBC (%1): o servidor não respondeu ao login em %2 s.\n"
            u"Verifique o nome do servidor, a porta ou a instância (SERVIDOR\\INSTANCIA) e o firewall. %3"_s.arg(
                MaskPassword(connectionString), QString::number(loginTimeout), m_timeouts.Origin(true)));
    };
    m_thread->Run(
        [link = m_link, connectionString, loginTimeout, failure] {
            link->cancelTarget = nullptr;
            link->statement.reset();
            *failure = link->connection.Connect(connectionString, loginTimeout);
        },
        givenUp);
    if (failure->isEmpty())
        return;
    // The driver's own text may echo the string (unixODBC's "Can't open lib").
    QString message = u"Não foi possível conectar via ODBC (%1):\n%2"_s.arg(
        MaskPassword(connectionString),
        OdbcConnectionString::Scrubbed(OdbcDiagnosticText(*failure), connectionString));
    const QString advice = ConnectionAdvice(connectionString, *failure, m_timeouts);
    if (!advice.isEmpty())
        message += u'\n' + OdbcConnectionString::Scrubbed(advice, connectionString);
    throw ComponentError(message);
}

void OdbcBackend::RunQuery(std::function<void(Link&)> call, const std::function<void()>& tick)
{
    m_link->heartbeat.Beat();
    const int queryTimeout = m_timeouts.query;
    const std::chrono::milliseconds limit = std::chrono::seconds(queryTimeout) + Grace;
    m_thread->Run([link = m_link, call = std::move(call)] { call(*link); },
                  [this, link = m_link, limit, queryTimeout, &tick] {
                      if (tick)
                          tick();
                      // A cancel the driver could not deliver (a silent
                      // server never acknowledges it) is not waited for.
                      if (CancelGivenUp())
                          throw CancelledError();
                      if (link->heartbeat.Silence() >= limit)
                          throw ComponentError(OdbcStatement::TimeoutMessage(queryTimeout, m_timeouts.Origin(false)));
                  });
}

bool OdbcBackend::CancelGivenUp() const
{
    return m_cancelRequested && SteadyMilliseconds() - m_cancelPressed >= CancelGrace.count();
}

OdbcBackend::~OdbcBackend()
{
    Close();
}

void OdbcBackend::Close()
{
    const std::lock_guard lock(m_linkMutex);
    if (!m_thread)
        return;
    // Freed on the thread that used them, after whatever call it is still in.
    m_thread->Post([link = std::move(m_link)]() mutable { link.reset(); });
    m_thread.reset();
    // A SQLCancel may still wait on a server that never acknowledges it:
    // nothing here waits for it.
    if (m_canceller)
        m_canceller->Abandon();
    m_canceller.reset();
}

void OdbcBackend::Cancel()
{
    // Pressed now: the grace counts from here, not from the next tick.
    if (!m_cancelRequested.exchange(true))
        m_cancelPressed = SteadyMilliseconds();
    // The driver is called on the connection's side, never on the caller's
    // thread (the window's): SQLCancel can wait there for the server.
    const std::lock_guard lock(m_linkMutex);
    if (!m_canceller || !m_link)
        return;
    m_canceller->Post([link = m_link, current = m_cancelEpoch, epoch = m_cancelEpoch->load()] {
        OdbcStatement* statement = link->cancelTarget.load();
        if (statement && epoch == current->load())
            statement->Cancel();
    });
}

void OdbcBackend::ClearCancel()
{
    ++*m_cancelEpoch;
    m_cancelRequested = false;
    WithStatement([](OdbcStatement& statement) { statement.ClearCancel(); });
}

void OdbcBackend::WithStatement(const std::function<void(OdbcStatement&)>& action)
{
    // Held while `action` runs: the statement cannot be freed by a Reopen
    // meanwhile.
    const std::lock_guard lock(m_linkMutex);
    if (!m_link)
        return;
    if (OdbcStatement* statement = m_link->cancelTarget.load())
        action(*statement);
}

void OdbcBackend::RequireOpen()
{
    if (!m_thread)
        throw ComponentError(u"A sessão do banco de dados está fechada."_s);
    // Left behind by a cancel or a timeout, or a reconnection that failed:
    // connect again (a failure is reported, and the next query tries again).
    if (m_thread->IsAbandoned() || !m_ready)
        Reopen();
}

std::unique_ptr<Recordset> OdbcBackend::Query(const QString& tsql)
{
    RequireOpen();
    const QString sql = m_translate ? m_translate(tsql) : tsql;
    auto result = std::make_shared<std::unique_ptr<Recordset>>();
    try {
        RunQuery([sql, result](Link& link) {
            RequireStatement(link).Execute(sql);
            if (!link.statement->ReadResult(*result))
                throw ComponentError(u"O comando não devolveu registros."_s);
        });
    } catch (const ComponentError& error) {
        throw ComponentError(u"%1\nSQL: %2"_s.arg(error.Message(), sql));
    }
    return std::move(*result);
}

std::vector<std::unique_ptr<Recordset>> OdbcBackend::RunBatch(const QStringList& tsql,
                                                             const std::function<void(qsizetype)>& answered)
{
    RequireOpen();
    const QString batch = tsql.join(BatchSeparator());
    // Filled on the driver thread; the index of the statement awaited is
    // read here when the wait fails.
    struct Progress {
        std::vector<std::unique_ptr<Recordset>> results;
        std::atomic<qsizetype> current = 0;
    };
    auto progress = std::make_shared<Progress>();
    try {
        RunQuery([batch, progress](Link& link) {
            RequireStatement(link).Execute(batch);
            for (std::unique_ptr<Recordset> result; link.statement->ReadResult(result);) {
                progress->results.push_back(std::move(result));
                ++progress->current;
            }
        }, [&answered, progress, reported = qsizetype(0)]() mutable {
            // The result sets read so far, heard on this thread.
            const qsizetype read = progress->current.load();
            if (answered && read != reported)
                answered(read);
            reported = read;
        });
    } catch (const ComponentError& error) {
        // The statement whose result was awaited. A driver may report an
        // error of the next statement while finishing this one's rows, so
        // that one is named too.
        const qsizetype count = tsql.size();
        const qsizetype shown = qMin(progress->current.load(), count - 1);
        // One pass of arg(): a '%' in a statement's values stays as it is.
        QString message = u"%1\nSQL (consulta %2 de %3 do lote): %4"_s.arg(
            error.Message(), QString::number(shown + 1), QString::number(count), tsql.at(shown));
        if (shown + 1 < count)
            message += u"\nou a seguinte (consulta %1): %2"_s.arg(QString::number(shown + 2), tsql.at(shown + 1));
        throw ComponentError(message);
    }
    return std::move(progress->results);
}
