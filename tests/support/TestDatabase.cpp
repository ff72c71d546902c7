#include "TestDatabase.h"

#include "ComponentError.h"
#include "DemoDatabase.h"
#include "OdbcSupport.h"
#include "SqliteFunctions.h"
#include "SqliteStandIn.h"
#include "SqlFormatUtility.h"
#include "TsqlAdapter.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Every test program gets both backends, as the program does in main.
static void InstallBackends()
{
    SqliteStandIn::Install();
    OdbcSupport::Install();
}
Q_CONSTRUCTOR_FUNCTION(InstallBackends)

TestDatabase::TestDatabase(bool withDemoData)
{
    if (!m_dir.isValid())
        qFatal("TestDatabase: no temporary folder");
    m_path = m_dir.filePath(u"backoffice.sqlite"_s);
    DemoDatabase::Create(m_path, withDemoData);
}

TestDatabase::~TestDatabase()
{
    if (m_session)
        m_session->Close();
}

bool TestDatabase::Exec(const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        qWarning("TestDatabase::Exec: cannot open %s: %s", qPrintable(m_path), sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    RegisterSqliteFunctions(db);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        qWarning("TestDatabase::Exec: %s\nSQL: %s", error ? error : "?", qPrintable(sql));
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

QVariant TestDatabase::Scalar(const QString& sql)
{
    sqlite3* db = nullptr;
    QVariant result;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        RegisterSqliteFunctions(db);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW) {
            switch (sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER: result = QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, 0)); break;
            case SQLITE_FLOAT: result = sqlite3_column_double(stmt, 0); break;
            case SQLITE_NULL: break;
            default: result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
        } else {
            qWarning("TestDatabase::Scalar: %s\nSQL: %s", sqlite3_errmsg(db), qPrintable(sql));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

DatabaseSession& TestDatabase::Session()
{
    if (!m_session) {
        m_session = std::make_unique<DatabaseSession>();
        OpenSession(*m_session, Connection());
        m_session->SetQueryListener([this](const QString& sql) { m_queries.append(sql); });
    }
    return *m_session;
}

void OpenSession(DatabaseSession& session, QString connection)
{
    short mode = 3, options = 0, timeout = 0;
    session.Open(mode, options, timeout, connection);
}

std::unique_ptr<Recordset> RunQuery(DatabaseSession& session, const QString& sql)
{
    short cursorType = 0;
    short lockType = 1;
    return session.Query(sql, cursorType, lockType, true);
}

std::vector<std::unique_ptr<Recordset>> RunBatch(DatabaseSession& session, const QStringList& statements)
{
    short cursorType = 0;
    short lockType = 1;
    return session.QueryBatch(statements, cursorType, lockType, true);
}

void ApplyScript(DatabaseSession& session, const QStringList& statements)
{
    for (const QString& statement : statements)
        RunQuery(session, statement);
}

void ApplyScriptText(DatabaseSession& session, const QString& script)
{
    QStringList statements;
    qsizetype start = 0;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(script)) {
        if (token.kind != TsqlAdapter::TokenKind::Whitespace)
            continue;
        const qsizetype base = token.text.data() - script.constData();
        for (qsizetype i = 0; i < token.text.size(); ++i) {
            if (token.text.at(i) == u'\n') {
                statements << script.mid(start, base + i + 1 - start);
                start = base + i + 1;
            }
        }
    }
    statements << script.mid(start);

    bool abortOnError = false;
    for (const QString& statement : std::as_const(statements)) {
        bool onlyComments = true;
        for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(statement))
            onlyComments = onlyComments
                && (token.kind == TsqlAdapter::TokenKind::Whitespace || token.kind == TsqlAdapter::TokenKind::Comment);
        if (onlyComments)
            continue;
        if (statement.trimmed().compare(u"SET XACT_ABORT ON;"_s, Qt::CaseInsensitive) == 0) {
            abortOnError = true;
            continue;
        }
        try {
            RunQuery(session, statement);
        } catch (const ComponentError&) {
            if (abortOnError) {
                try {
                    RunQuery(session, u"ROLLBACK"_s);
                } catch (const ComponentError&) {
                    // no transaction was open
                }
            }
            throw;
        }
    }
}

QString Comparable(const QVariant& value)
{
    if (value.isNull())
        return u"NULL"_s;
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    bool number = false;
    const double d = value.toString().toDouble(&number);
    if (number && value.metaType().id() != QMetaType::QByteArray)
        return QString::number(d, 'g', 17);
    return SqlFormatUtility::FieldText(value);
}

QStringList Table(Recordset& rs)
{
    QStringList lines{rs.Columns().join(u" | "_s)};
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.Columns().size(); ++i)
            cells.append(Comparable(rs.Value(i)));
        lines.append(cells.join(u" | "_s));
    }
    return lines;
}

QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ComponentError& error) {
        return error.Message();
    }
    return {};
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(sem arquivo)";
    return file.readAll();
}

QStringList ReadmeBlocks(const QString& language)
{
    const QString text = QString::fromUtf8(ReadFile(qEnvironmentVariable("GS_SOURCE_DIR") + u"/README.md"_s));
    const QRegularExpression block(u"```%1\\n(.*?)```"_s.arg(QRegularExpression::escape(language)),
                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList blocks;
    for (auto it = block.globalMatch(text); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

QStringList ScriptLines(const QString& script)
{
    QStringList lines = script.split(u"\r\n"_s);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const QString& value)
    : m_name(name)
    , m_previous(qgetenv(name))
    , m_wasSet(qEnvironmentVariableIsSet(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

QProcessEnvironment EnvironmentWithHome(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    for (const QString& name : {u"DATABASE_SESSION_CONNECTION"_s, u"DATABASE_SESSION_LOGIN_TIMEOUT"_s,
                                u"DATABASE_SESSION_QUERY_TIMEOUT"_s})
        environment.remove(name);
    return environment;
}

QString Volume(int vezes)
{
    return uR"(
INSERT INTO Empresa VALUES (1, 'Loja');
INSERT INTO [Modelo - Notas Fiscais] (Código, Modelo, Serie) VALUES (1, '55', '1');
INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA', '1.1'), (2, 'ELO', '1.2');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento, ValorTotalDaNota)
SELECT i, 1, 1000 + (i + 1) / 2, printf('2026-03-%02dT10:00:00', 1 + i % 28), i * 1.25 FROM n;
INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) SELECT Codigo, 0 FROM NotasFiscais_Movimentos;
INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) SELECT Codigo, 5000 + Codigo FROM NotasFiscais_Movimentos;
INSERT INTO T009_Nfe_Retornos (T009_IDNF, T009_ChaveAcesso) SELECT Codigo, 'x' FROM NotasFiscais_Movimentos;
INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDCaixa, IDVenda, T011_DataHoraMovimento, T011_FormaDePagto,
    T011_Historico, T011_Valor)
SELECT 3, 5000 + Codigo, '2026-03-05T10:00:00', 'Cartão',
    CASE Codigo % 3 WHEN 0 THEN 'VISA' WHEN 1 THEN 'ELO  [2x]' ELSE 'NENHUM' END, Codigo * 1.25
FROM NotasFiscais_Movimentos;
INSERT INTO [Movimentações em Vendas] (Código_Venda, Funcionário) SELECT 5000 + Codigo, Codigo % 7
FROM NotasFiscais_Movimentos;
INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor)
SELECT 10000 + 2 * Codigo + k, 5000 + Codigo, 0 FROM NotasFiscais_Movimentos, (SELECT 0 AS k UNION ALL SELECT 1)
WHERE Codigo % 2 = 0;
)"_s.arg(vezes);
}
