// gerador-scripts-cli as a shell runs it: the real executable, its stdout
// byte for byte against the script the window gets from the same generator,
// its exit codes and messages, the file --saida writes, and the README's loop
// over stores as printed.

#include "ComponentError.h"
#include "Execucao.h"
#include "DatabaseSession.h"
#include "HostilData.h"
#include "Periodo.h"
#include "RelatorioDeErro.h"
#include "SqlServerValues.h"
#include "Sqlfluff.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"
#include "TsqlAdapter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString Programa = QStringLiteral(GS_CLI_PATH);
const QByteArray Bom = "\xEF\xBB\xBF";
const QString Senha = u"segredo"_s;
// Nothing listens on port 1: the login fails at once, with the password in
// the connection.
const QString PortaFechada
    = u"odbc:Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=suporte;PWD=%1;TDS_Version=7.4;LoginTimeout=5"_s.arg(Senha);
const QString Advertencia
    = u"Executar o SCRIPT em um BACKUP e checar a devida correção, para após aplicar no BANCO ORIGINAL!\n"_s;
const QString NadaEncontrado = u"Não foi encontrado nenhuma inconsistencia na seleção de correção.\n"_s;
const QString Uso = u"Use \"gerador-scripts-cli --help\" para ver o uso.\n"_s;

struct Resultado {
    int codigo = -1;
    QByteArray saida;
    QString erro;
};

// A home of its own per run: its demo database, no settings file, no
// connection from the environment; the rest of the test's environment.
class Ambiente
{
public:
    Ambiente()
        : m_ambiente(EnvironmentWithHome(m_casa))
    {
    }

    // The demo database the program builds where the window would.
    QString Demo() const { return m_casa.filePath(u"data/gerador-scripts/demo.sqlite"_s); }
    QString Pasta() const { return m_casa.path(); }

    Resultado Executar(const QStringList& argumentos, const QString& pasta = {}, const QString& saida = {}) const
    {
        return ExecutarPrograma(Programa, argumentos, pasta, saida);
    }

    // `saida`: a file for stdout instead of a pipe to the test.
    Resultado ExecutarPrograma(
        const QString& programa, const QStringList& argumentos, const QString& pasta, const QString& saida = {}) const
    {
        QProcess processo;
        processo.setProcessEnvironment(m_ambiente);
        if (!saida.isEmpty())
            processo.setStandardOutputFile(saida);
        processo.setWorkingDirectory(pasta.isEmpty() ? m_casa.path() : pasta);
        processo.start(programa, argumentos);
        Resultado resultado;
        if (!processo.waitForFinished(-1) || processo.exitStatus() != QProcess::NormalExit) {
            resultado.erro = processo.errorString() + QString::fromUtf8(processo.readAllStandardError());
            return resultado;
        }
        resultado.codigo = processo.exitCode();
        resultado.saida = processo.readAllStandardOutput();
        resultado.erro = QString::fromUtf8(processo.readAllStandardError());
        return resultado;
    }

    void Definir(const QString& nome, const QString& valor) { m_ambiente.insert(nome, valor); }

private:
    QTemporaryDir m_casa;
    QProcessEnvironment m_ambiente;
};

// The window's script for a kind, on a session opened as the window opens it.
QString ScriptDaJanela(const QString& conexao, int tipo, const QString& mesItem)
{
    DatabaseSession sessao;
    OpenSession(sessao, conexao);
    return TiposCorrecao().at(tipo).gerar(
        sessao,
        [&mesItem](QString& primeiroDia, QString& ultimoDia) {
            Periodo::ObterIntervaloPeriodo(mesItem, primeiroDia, ultimoDia);
        },
        nullptr);
}

// "MM/yyyy" to "yyyy-MM".
QString MesIso(const QString& mesItem)
{
    return mesItem.mid(3) + u'-' + mesItem.left(2);
}

QString MesAtual()
{
    return Periodo::MesesDoPeriodo(QDate::currentDate()).first();
}

// What stderr says after a script: where it went, the advice, the kind.
QString Gerado(const QString& destino, int tipo)
{
    return destino + u'\n' + Advertencia + u"   ***["_s + TiposCorrecao().at(tipo).descricao.toUpper() + u"]***\n"_s;
}

QString Banco(const QString& descricao)
{
    return u"gerador-scripts-cli: banco de dados: "_s + descricao + u'\n';
}

// The hostile data of a kind, in the database at `caminho`.
QString DadosHostis(int tipo, const QString& caminho)
{
    switch (tipo) {
    case 0: {
        QList<HostilData::VendaCentavos> vendas;
        return HostilData::Centavos(caminho, vendas);
    }
    case 1: {
        QList<HostilData::PagamentoCartao> pagamentos;
        QHash<qint64, QVariant> planos;
        return HostilData::FaltaRegistroCartoes(caminho, pagamentos, planos);
    }
    default: {
        HostilData::RetornosDuplicidade retornos;
        return HostilData::DuplicidadeNF(caminho, retornos);
    }
    }
}

const QStringList Palavras = {u"centavos"_s, u"cartoes"_s, u"duplicidade"_s};

// The lines --transacao puts around a script.
const QString InicioTransacao
    = u"-- Script em transação: o SQL Server aplica tudo ou nada; no primeiro erro, desfaz o que já tiver sido "
      u"alterado.\r\n"
      u"SET XACT_ABORT ON;\r\n"
      u"BEGIN TRANSACTION;\r\n"_s;
const QString FimTransacao = u"COMMIT TRANSACTION;\r\n"_s;

// The rows a kind's script corrects, counted by its lines: one statement a
// line (a line break inside a literal staying in its statement), and three
// lines for each of the duplicated notes' blocks.
qsizetype Registros(int tipo, const QString& script)
{
    qsizetype linhas = 0;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(script)) {
        if (token.kind == TsqlAdapter::TokenKind::Whitespace)
            linhas += token.text.count(u'\n');
    }
    return tipo == 2 ? linhas / 3 : linhas;
}

// verificar's line for a kind that was checked.
QString LinhaVerificada(int tipo, const QString& script)
{
    const qsizetype registros = Registros(tipo, script);
    return u"%1%2 %3 %4 bytes"_s.arg(Palavras.at(tipo).leftJustified(12), QString::number(registros).rightJustified(7),
        (registros == 1 ? u"registro"_s : u"registros"_s).leftJustified(9),
        QString::number(script.toUtf8().size()).rightJustified(10));
}

// The connection of a test's database on a backend, and how the program
// names it. For ODBC, the database's values are made ones a SQL Server holds
// and a TDS test server is started on it, in `servidor`. Empty on failure,
// with the reason in `descricao`.
QString Conectar(TestDatabase& db, Backend backend, std::optional<TdsTestServer>& servidor, QString& descricao,
    const TdsServerOptions& opcoes = {})
{
    if (backend == Backend::Embedded) {
        descricao = db.Connection();
        return db.Connection();
    }
    if (!servidor) {
        descricao = ToSqlServerValues(db.Path());
        if (!descricao.isEmpty())
            return {};
    }
    servidor.reset();
    servidor.emplace(db.Path(), opcoes);
    if (!servidor->IsRunning()) {
        descricao = servidor->ErrorString();
        return {};
    }
    // The banner names the database the server says the login landed in.
    descricao = u"odbc:"_s + servidor->OdbcConnectionString().replace(opcoes.password, u"***"_s)
              + u" (banco de dados no servidor: Retaguarda)"_s;
    return servidor->Connection();
}

} // namespace

enum class Dados { Demo, Hostis, Vazio };
Q_DECLARE_METATYPE(Dados)

namespace {

// The test's database as the row asks (the demo, one kind's hostile data, or
// empty) and its connection on `backend`. Empty on failure, with the reason
// in `descricao`.
QString PrepararConexao(TestDatabase& db, Dados dados, int hostis, Backend backend,
    std::optional<TdsTestServer>& servidor, QString& descricao)
{
    if (dados == Dados::Hostis) {
        descricao = DadosHostis(hostis, db.Path());
        if (!descricao.isEmpty())
            return {};
    }
    return Conectar(db, backend, servidor, descricao);
}

} // namespace

class TstCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptIsTheWindowsText_data();
    void scriptIsTheWindowsText();
    void invocations_data();
    void invocations();
    void scriptFile_data();
    void scriptFile();
    void outputCheckedBeforeConnecting_data();
    void outputCheckedBeforeConnecting();
    void namedPipeGetsTheScript();
    void characterDeviceStaysADevice();
    void failedWritesInPortuguese_data();
    void failedWritesInPortuguese();
    void readmeLoopOverStores();
    void verificar_data();
    void verificar();
    void verificarFailureInSecondKind_data();
    void verificarFailureInSecondKind();
    void readmeVerificarLoop();
    void transacao_data();
    void transacao();
    void progressOnATerminal();
    void timeLeft_data();
    void timeLeft();
};

void TstCli::initTestCase()
{
    QVERIFY2(QFileInfo(Programa).isExecutable(), qPrintable(Programa));
}

void TstCli::scriptIsTheWindowsText_data()
{
    QTest::addColumn<Dados>("dados");
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("tipo");
    const QStringList nomes = {u"cents"_s, u"cards"_s, u"notes"_s};
    for (const Backend backend : {Backend::Embedded, Backend::Odbc}) {
        const char* sufixo = backend == Backend::Odbc ? "odbc" : "embedded";
        for (int tipo = 0; tipo < 3; ++tipo) {
            QTest::addRow("demo %s %s", qPrintable(nomes.at(tipo)), sufixo) << Dados::Demo << backend << tipo;
            QTest::addRow("hostile %s %s", qPrintable(nomes.at(tipo)), sufixo) << Dados::Hostis << backend << tipo;
        }
    }
}

// On the embedded demo, the program finds the demo database itself, as the
// window does; otherwise it is given the connection.
void TstCli::scriptIsTheWindowsText()
{
    QFETCH(Dados, dados);
    QFETCH(Backend, backend);
    QFETCH(int, tipo);

    Ambiente ambiente;
    const QString mesItem = dados == Dados::Demo ? MesAtual() : u"03/2026"_s;
    QStringList argumentos
        = {QStringList {u"centavos"_s, u"cartoes"_s, u"duplicidade"_s}.at(tipo), u"--mes"_s, MesIso(mesItem)};

    TestDatabase db(dados == Dados::Demo);
    if (dados == Dados::Hostis) {
        const QString erro = DadosHostis(tipo, db.Path());
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }
    std::optional<TdsTestServer> servidor;
    QString conexao;
    QString descricao;
    if (backend == Backend::Odbc) {
        const QString erro = ToSqlServerValues(db.Path());
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        servidor.emplace(db.Path());
        QVERIFY2(servidor->IsRunning(), qPrintable(servidor->ErrorString()));
        conexao = servidor->Connection();
        argumentos << u"--conexao"_s << conexao;
        descricao = u"odbc:"_s + servidor->OdbcConnectionString().replace(TdsServerOptions().password, u"***"_s)
                  + u" (banco de dados no servidor: Retaguarda)"_s;
    } else if (dados == Dados::Hostis) {
        conexao = db.Connection();
        argumentos << u"--conexao"_s << conexao;
        descricao = conexao;
    }

    const Resultado resultado = ambiente.Executar(argumentos);
    if (conexao.isEmpty()) {
        conexao = u"sqlite:"_s + ambiente.Demo();
        descricao = u"banco de demonstração, "_s + ambiente.Demo();
    }
    QString esperado;
    GS_TRY(esperado = ScriptDaJanela(conexao, tipo, mesItem));
    QVERIFY(!esperado.isEmpty());
    QVERIFY2(resultado.codigo == 1, qPrintable(resultado.erro));
    GS_COMPARE_TEXT(QString::fromUtf8(resultado.saida), esperado);
    QCOMPARE(resultado.saida, esperado.toUtf8());
    GS_COMPARE_TEXT(resultado.erro, Banco(descricao) + Gerado(u"Script gerado na saída padrão!"_s, tipo));
}

void TstCli::invocations_data()
{
    QTest::addColumn<QStringList>("argumentos"); // {vazio}: an empty database's connection
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("erro"); // stderr; {vazio}, {demo}: the database as it is named
    QTest::addColumn<bool>("soInicio"); // the driver's own words follow
    QTest::addColumn<QString>("saida"); // how stdout starts; a script is checked above
    QTest::addColumn<QString>("ambiente"); // DATABASE_SESSION_CONNECTION; {vazio} as above

    const QString vazio = u"{vazio}"_s;
    const QString bancoVazio = Banco(u"{vazio}"_s);
    const QString bancoDemo = Banco(u"{demo}"_s);
    const QString naoDeuMes = u"gerador-scripts-cli: mês inválido: \"%1\" (use AAAA-MM, por exemplo 2026-03).\n"_s;
    const QStringList centavosVazio = {u"centavos"_s, u"--conexao"_s, vazio};
    const QString foraDoIntervalo
        = u"gerador-scripts-cli: mês fora do intervalo: \"%1\" (o SQL Server aceita de 1753-01 a 9999-12).\n"_s;
    // clang-format off
    //                                      arguments                                                          code  stderr                                                                                   start  stdout  environment
    QTest::newRow("nothing to correct")  << centavosVazio                                                      << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << QString();
    QTest::newRow("any month")           << QStringList{u"duplicidade"_s, u"--mes=1999-12"_s, u"--conexao"_s, vazio}
                                                                                                               << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << QString();
    QTest::newRow("a script")            << QStringList{u"cartoes"_s}                                          << 1 << bancoDemo + Gerado(u"Script gerado na saída padrão!"_s, 1)                          << false << u"INSERT INTO [Movimentações em Cartões de Crédito] "_s << QString();
    QTest::newRow("month ignored")       << QStringList{u"centavos"_s, u"--mes"_s, u"2026-03"_s}               << 1 << bancoDemo + Gerado(u"Script gerado na saída padrão!"_s, 0)                          << false << u"UPDATE [Movimentações em Cartões de Crédito] SET "_s << QString();
    QTest::newRow("no month")            << QStringList{u"duplicidade"_s}                                      << 2 << u"gerador-scripts-cli: a correção duplicidade exige o mês: --mes AAAA-MM.\n"_s + Uso << false << QString() << QString();
    QTest::newRow("month 13")            << QStringList{u"duplicidade"_s, u"--mes"_s, u"2026-13"_s}            << 2 << naoDeuMes.arg(u"2026-13"_s) + Uso                                                  << false << QString() << QString();
    QTest::newRow("year 0")              << QStringList{u"duplicidade"_s, u"--mes"_s, u"0000-01"_s}            << 2 << naoDeuMes.arg(u"0000-01"_s) + Uso                                                  << false << QString() << QString();
    QTest::newRow("first month")         << QStringList{u"duplicidade"_s, u"--mes"_s, u"1753-01"_s, u"--conexao"_s, vazio}
                                                                                                               << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << QString();
    QTest::newRow("last month")          << QStringList{u"duplicidade"_s, u"--mes"_s, u"9999-12"_s, u"--conexao"_s, vazio}
                                                                                                               << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << QString();
    QTest::newRow("before datetime")     << QStringList{u"duplicidade"_s, u"--mes"_s, u"1752-12"_s, u"--conexao"_s, vazio}
                                                                                                               << 2 << foraDoIntervalo.arg(u"1752-12"_s) + Uso                                             << false << QString() << QString();
    QTest::newRow("year 1")              << QStringList{u"duplicidade"_s, u"--mes"_s, u"0001-01"_s}            << 2 << foraDoIntervalo.arg(u"0001-01"_s) + Uso                                             << false << QString() << QString();
    QTest::newRow("option as the month") << QStringList{u"duplicidade"_s, u"--mes"_s, u"--saida"_s, u"x.sql"_s}
                                                                                                               << 2 << u"gerador-scripts-cli: falta o valor de --mes: \"--saida\" é uma opção (um valor que começa com \"-\" vai como --mes=VALOR).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("-h as the output")    << QStringList{u"centavos"_s, u"--saida"_s, u"-h"_s}                  << 2 << u"gerador-scripts-cli: falta o valor de --saida: \"-h\" é uma opção (um valor que começa com \"-\" vai como --saida=VALOR).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("window's month item") << QStringList{u"duplicidade"_s, u"--mes"_s, u"03/2026"_s}            << 2 << naoDeuMes.arg(u"03/2026"_s) + Uso                                                  << false << QString() << QString();
    QTest::newRow("unknown kind")        << QStringList{u"centavo"_s}                                          << 2 << u"gerador-scripts-cli: tipo de correção desconhecido: \"centavo\" (use centavos, cartoes ou duplicidade).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("no kind")             << QStringList{u"--conexao"_s, vazio}                                 << 2 << u"gerador-scripts-cli: falta o tipo de correção (centavos, cartoes ou duplicidade).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("two kinds")           << QStringList{u"centavos"_s, u"cartoes"_s}                           << 2 << u"gerador-scripts-cli: mais de um tipo de correção: \"centavos\" e \"cartoes\".\n"_s + Uso << false << QString() << QString();
    QTest::newRow("unknown option")      << QStringList{u"centavos"_s, u"--mês"_s, u"2026-03"_s}               << 2 << u"gerador-scripts-cli: opção desconhecida: \"--mês\".\n"_s + Uso                   << false << QString() << QString();
    QTest::newRow("option without value")<< QStringList{u"centavos"_s, u"--saida"_s}                           << 2 << u"gerador-scripts-cli: falta o valor de --saida.\n"_s + Uso                           << false << QString() << QString();
    QTest::newRow("empty connection")    << QStringList{u"centavos"_s, u"--conexao="_s}                        << 2 << u"gerador-scripts-cli: --conexao vazia (use sqlite:CAMINHO ou odbc:CADEIA-DE-CONEXÃO).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("unreachable database")<< QStringList{u"centavos"_s, u"--conexao"_s, PortaFechada}           << 2 << RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC (Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=suporte;PWD=***;"_s) << true << QString() << QString();
    QTest::newRow("help")                << QStringList{u"--help"_s}                                           << 0 << QString()                                                                          << false << u"Uso: gerador-scripts-cli centavos|cartoes|duplicidade [--mes AAAA-MM] [--saida ARQUIVO] [--conexao CONEXAO] [--transacao]\n"
                                                                                                                                                                                                                     u"     gerador-scripts-cli verificar [--mes AAAA-MM] [--conexao CONEXAO] [--formato texto|json]\n"_s << QString();
    QTest::newRow("version")             << QStringList{u"--version"_s}                                        << 0 << QString()                                                                          << false << u"gerador-scripts-cli " GS_VERSION "\n"_s << QString();
    QTest::newRow("from the environment") << QStringList{u"centavos"_s}                                        << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << vazio;
    QTest::newRow("verificar, nothing")  << QStringList{u"verificar"_s, u"--conexao"_s, vazio, u"--formato"_s, u"texto"_s}
                                                                                                               << 0 << QString()                                                                          << false << u"centavos          0 registros          0 bytes\n"_s << QString();
    QTest::newRow("verificar --saida")   << QStringList{u"verificar"_s, u"--saida"_s, u"x.sql"_s}              << 2 << u"gerador-scripts-cli: verificar não grava script: --saida não se usa com ele.\n"_s + Uso << false << QString() << QString();
    QTest::newRow("verificar --transacao") << QStringList{u"verificar"_s, u"--transacao"_s}                    << 2 << u"gerador-scripts-cli: verificar não gera script: --transacao não se usa com ele.\n"_s + Uso << false << QString() << QString();
    QTest::newRow("unknown format")      << QStringList{u"verificar"_s, u"--formato"_s, u"xml"_s}              << 2 << u"gerador-scripts-cli: formato inválido: \"xml\" (use texto ou json).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("format of a kind")    << QStringList{u"centavos"_s, u"--formato"_s, u"json"_s}              << 2 << u"gerador-scripts-cli: --formato só se usa com verificar.\n"_s + Uso               << false << QString() << QString();
    QTest::newRow("verificar and a kind")<< QStringList{u"cartoes"_s, u"verificar"_s}                          << 2 << u"gerador-scripts-cli: mais de um tipo de correção: \"cartoes\" e \"verificar\".\n"_s + Uso << false << QString() << QString();
    QTest::newRow("verificar, bad month")<< QStringList{u"verificar"_s, u"--mes"_s, u"2026-13"_s}              << 2 << naoDeuMes.arg(u"2026-13"_s) + Uso                                                  << false << QString() << QString();
    QTest::newRow("verificar, unreachable") << QStringList{u"verificar"_s, u"--conexao"_s, PortaFechada}       << 2 << RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC (Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=suporte;PWD=***;"_s) << true << u"centavos    não verificado\ncartoes     não verificado\nduplicidade não verificado\nbanco de dados: FALHOU na conexão\n"_s << QString();
    QTest::newRow("--conexao over it")   << centavosVazio                                                      << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << PortaFechada;
    // clang-format on
}

void TstCli::invocations()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, erro);
    QFETCH(bool, soInicio);
    QFETCH(QString, saida);
    QFETCH(QString, ambiente);

    Ambiente execucao;
    TestDatabase vazio;
    argumentos.replaceInStrings(u"{vazio}"_s, vazio.Connection());
    if (!ambiente.isEmpty())
        execucao.Definir(u"DATABASE_SESSION_CONNECTION"_s, ambiente.replace(u"{vazio}"_s, vazio.Connection()));
    erro.replace(u"{vazio}"_s, vazio.Connection()).replace(u"{demo}"_s, u"banco de demonstração, "_s + execucao.Demo());

    const Resultado resultado = execucao.Executar(argumentos);
    QVERIFY2(resultado.codigo == codigo, qPrintable(u"%1\n%2"_s.arg(resultado.codigo).arg(resultado.erro)));
    if (soInicio)
        QVERIFY2(resultado.erro.startsWith(erro), qPrintable(resultado.erro));
    else
        GS_COMPARE_TEXT(resultado.erro, erro);
    QVERIFY2(!resultado.erro.contains(Senha), qPrintable(resultado.erro));

    const QString textoSaida = QString::fromUtf8(resultado.saida);
    QVERIFY2(textoSaida.startsWith(saida), qPrintable(textoSaida.left(300)));
    if (saida.isEmpty())
        QCOMPARE(textoSaida, QString());
    if (argumentos.contains(u"--help"_s)) {
        for (const QString& parte : {u"Códigos de saída:\n  0  nada a corrigir"_s, u"\n  1  script gerado"_s,
                 u"\n  2  falha ou argumento inválido"_s, u"Exemplo:\n  gerador-scripts-cli "_s})
            QVERIFY2(textoSaida.contains(parte), qPrintable(parte));
    }
}

void TstCli::scriptFile_data()
{
    QTest::addColumn<QString>("banco"); // demo, vazio (nothing to correct) or fechada (unreachable)
    QTest::addColumn<bool>("existente"); // the file is there before the run
    QTest::addColumn<QString>("subpasta"); // where the file goes, under the test's folder
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("erro"); // how stderr starts

    // clang-format off
    //                                          database         there   folder              code  stderr
    QTest::newRow("script, new file")        << u"demo"_s    << false << QString()        << 1 << Banco(u"{demo}"_s);
    QTest::newRow("script over a file")      << u"demo"_s    << true  << QString()        << 1 << Banco(u"{demo}"_s);
    QTest::newRow("nothing, no file")        << u"vazio"_s   << false << QString()        << 0 << Banco(u"{vazio}"_s) + NadaEncontrado;
    QTest::newRow("nothing, file kept")      << u"vazio"_s   << true  << QString()        << 0 << Banco(u"{vazio}"_s) + NadaEncontrado;
    QTest::newRow("failure, file kept")      << u"fechada"_s << true  << QString()        << 2 << RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC"_s);
    QTest::newRow("no such folder")          << u"demo"_s    << false << u"nao/existe"_s  << 2 << u"gerador-scripts-cli: a pasta de --saida não existe: \""_s;
    // clang-format on
}

void TstCli::scriptFile()
{
    QFETCH(QString, banco);
    QFETCH(bool, existente);
    QFETCH(QString, subpasta);
    QFETCH(int, codigo);
    QFETCH(QString, erro);

    Ambiente ambiente;
    TestDatabase vazio;
    QTemporaryDir pasta;
    const QString arquivo
        = QDir(pasta.path()).filePath(subpasta.isEmpty() ? u"loja12.sql"_s : subpasta + u"/loja12.sql"_s);
    const QByteArray anterior = "-- o script de ontem\r\n";
    if (existente)
        QVERIFY(WriteFile(arquivo, anterior));

    QStringList argumentos = {u"cartoes"_s, u"--saida"_s, arquivo};
    if (banco == u"vazio"_s)
        argumentos << u"--conexao"_s << vazio.Connection();
    else if (banco == u"fechada"_s)
        argumentos << u"--conexao"_s << PortaFechada;
    const Resultado resultado = ambiente.Executar(argumentos);

    erro.replace(u"{vazio}"_s, vazio.Connection()).replace(u"{demo}"_s, u"banco de demonstração, "_s + ambiente.Demo());
    QVERIFY2(resultado.codigo == codigo, qPrintable(resultado.erro));
    QVERIFY2(resultado.erro.startsWith(erro), qPrintable(resultado.erro));
    QVERIFY2(!resultado.erro.contains(Senha), qPrintable(resultado.erro));
    QCOMPARE(resultado.saida, QByteArray());

    QFile lido(arquivo);
    if (codigo == 1) {
        QString esperado;
        GS_TRY(esperado = ScriptDaJanela(u"sqlite:"_s + ambiente.Demo(), 1, QString()));
        QVERIFY(lido.open(QIODevice::ReadOnly));
        const QByteArray bytes = lido.readAll();
        QCOMPARE(bytes, Bom + esperado.toUtf8());
        QVERIFY(!ScriptLines(QString::fromUtf8(bytes.mid(3))).isEmpty()); // every line ends in CR LF
        GS_COMPARE_TEXT(resultado.erro.mid(erro.size()), Gerado(u"Script gerado no arquivo %1!"_s.arg(arquivo), 1));
    } else if (existente) {
        QVERIFY(lido.open(QIODevice::ReadOnly));
        QCOMPARE(lido.readAll(), anterior);
    } else {
        QVERIFY(!lido.exists());
    }
    // Nothing else is left beside it: no temporary file.
    const QStringList ficaram = QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(ficaram, lido.exists() ? QStringList {u"loja12.sql"_s} : QStringList());
}

// A wrong --saida is told at once, before the database is reached: over a
// slow link the server sees no login at all.
void TstCli::outputCheckedBeforeConnecting_data()
{
    QTest::addColumn<QString>("saida"); // under the test's folder
    QTest::addColumn<QString>("erro");
    QTest::newRow("no such folder") << u"nao/existe/loja12.sql"_s
                                    << u"a pasta de --saida não existe: \"{pasta}/nao/existe\"."_s;
    QTest::newRow("a folder") << u"scripts"_s << u"--saida \"{pasta}/scripts\" é uma pasta; dê o nome do arquivo do script."_s;
    QTest::newRow("a file as folder") << u"lojas.txt/loja12.sql"_s
                                      << u"a pasta de --saida não é uma pasta: \"{pasta}/lojas.txt\"."_s;
}

void TstCli::outputCheckedBeforeConnecting()
{
    QFETCH(QString, saida);
    QFETCH(QString, erro);

    TestDatabase db(true);
    QVERIFY2(ToSqlServerValues(db.Path()).isEmpty(), "SQL Server values");
    TdsServerOptions lento;
    lento.delayMs = 400;
    TdsTestServer servidor(db.Path(), lento);
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));

    Ambiente ambiente;
    QTemporaryDir pasta;
    QVERIFY(QDir(pasta.path()).mkdir(u"scripts"_s));
    QVERIFY(WriteFile(pasta.filePath(u"lojas.txt"_s), "loja12\n"));
    const Resultado resultado = ambiente.Executar(
        {u"duplicidade"_s, u"--mes"_s, u"2026-03"_s, u"--conexao"_s, servidor.Connection(), u"--saida"_s,
            pasta.filePath(saida)});
    QVERIFY2(resultado.codigo == 2, qPrintable(resultado.erro));
    GS_COMPARE_TEXT(resultado.erro, u"gerador-scripts-cli: "_s + erro.replace(u"{pasta}"_s, pasta.path()) + u'\n' + Uso);
    QCOMPARE(servidor.Logins(), QStringList());
    QCOMPARE(servidor.Batches(), QStringList());
}

// A named pipe with a reader gets the script through the pipe, which stays a
// pipe; replaced by a file, the reader would get nothing, ever.
void TstCli::namedPipeGetsTheScript()
{
    Ambiente ambiente;
    QTemporaryDir pasta;
    const QString pipe = pasta.filePath(u"script.pipe"_s);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QProcess leitor;
    leitor.start(u"cat"_s, {pipe});
    QVERIFY(leitor.waitForStarted());

    const Resultado resultado = ambiente.Executar({u"cartoes"_s, u"--saida"_s, pipe});
    const bool leu = leitor.waitForFinished(20000);
    if (!leu)
        leitor.kill();
    QVERIFY2(resultado.codigo == 1, qPrintable(resultado.erro));
    QVERIFY2(leu, "the reader got no end of file");
    QString esperado;
    GS_TRY(esperado = ScriptDaJanela(u"sqlite:"_s + ambiente.Demo(), 1, QString()));
    QCOMPARE(leitor.readAllStandardOutput(), Bom + esperado.toUtf8());
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QCOMPARE(QDir(pasta.path()).entryList(QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {u"script.pipe"_s});
}

// As root, device nodes in a folder the program may write: in a private mount
// namespace, a null and a full device on a tmpfs of its own, so that a
// program that renames over them replaces nothing the machine uses. Each node
// is written, not renamed over, and stays a device; the full one's failure is
// a failure.
void TstCli::characterDeviceStaysADevice()
{
    if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
        QSKIP("no unshare");
    Ambiente ambiente;
    QTemporaryDir pasta;
    const QString script = uR"(set -e
mount -t tmpfs gs-tst-cli "$1"
mknod -m 666 "$1/nulo" c 1 3
mknod -m 666 "$1/cheio" c 1 7
set +e
"$2" cartoes --saida "$1/nulo" 2>/dev/null
echo "nulo=$?"
"$2" cartoes --saida "$1/cheio"
echo "cheio=$?"
stat -c %F "$1/nulo" "$1/cheio"
ls -a "$1"
)"_s;
    const Resultado resultado = ambiente.ExecutarPrograma(
        u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, pasta.path(), Programa}, pasta.path());
    if (resultado.codigo != 0 && (resultado.erro.contains(u"mknod"_s) || resultado.erro.contains(u"mount"_s)
                                     || resultado.erro.contains(u"unshare"_s)))
        QSKIP(qPrintable(u"no private mount namespace with device nodes here: "_s + resultado.erro));
    QVERIFY2(resultado.codigo == 0, qPrintable(resultado.erro));
    GS_COMPARE_TEXT(QString::fromUtf8(resultado.saida),
        u"nulo=1\ncheio=2\ncharacter special file\ncharacter special file\n.\n..\ncheio\nnulo\n"_s);
    QString esperado;
    GS_TRY(esperado = ScriptDaJanela(u"sqlite:"_s + ambiente.Demo(), 1, QString()));
    const QString falha = RelatorioDeErro::Texto(
        u"Não foi possível escrever o script em \"%1/cheio\" (0 de %2 bytes escritos): não há espaço livre no dispositivo\n"_s
            .arg(pasta.path())
            .arg(Bom.size() + esperado.toUtf8().size()));
    QVERIFY2(resultado.erro.endsWith(falha), qPrintable(resultado.erro));
    QVERIFY2(!resultado.erro.contains(u"Script gerado"_s), qPrintable(resultado.erro));
}

// A write to stdout that fails is a failure, exit code 2, told in Portuguese,
// naming what could not be written. (--saida on a full device: above, in a
// namespace of its own.)
void TstCli::failedWritesInPortuguese_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("saidaPadrao"); // a file for stdout
    QTest::addColumn<QString>("erro"); // how the report ends

    const QString cheio = u"não há espaço livre no dispositivo\n"_s;
    QTest::newRow("help") << QStringList {u"--help"_s} << u"/dev/full"_s
                          << u"Não foi possível escrever a ajuda na saída padrão: "_s + cheio;
    QTest::newRow("version") << QStringList {u"--version"_s} << u"/dev/full"_s
                             << u"Não foi possível escrever a versão na saída padrão: "_s + cheio;
    QTest::newRow("script to stdout") << QStringList {u"cartoes"_s} << u"/dev/full"_s
                                      << u"Não foi possível escrever o script na saída padrão: "_s + cheio;
}

void TstCli::failedWritesInPortuguese()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, saidaPadrao);
    QFETCH(QString, erro);

    Ambiente ambiente;
    const Resultado resultado = ambiente.Executar(argumentos, {}, saidaPadrao);
    QVERIFY2(resultado.codigo == 2, qPrintable(resultado.erro));
    QVERIFY2(resultado.erro.endsWith(RelatorioDeErro::Texto(erro)), qPrintable(resultado.erro));
    QVERIFY2(!resultado.erro.contains(u"Script gerado"_s), qPrintable(resultado.erro));
}

// The README's bash loop, exactly as printed, with the program on PATH and a
// list of three stores: the demo data, an empty database and a server that
// cannot be reached.
void TstCli::readmeLoopOverStores()
{
    const QStringList blocos = ReadmeBlocks(u"bash"_s);
    QVERIFY2(!blocos.isEmpty(), "no ```bash block in README.md");

    Ambiente ambiente;
    TestDatabase demo(true);
    TestDatabase vazio;
    const QString pasta = ambiente.Pasta();
    QVERIFY(WriteFile(pasta + u"/loop.sh"_s, blocos.constFirst().toUtf8()));
    QVERIFY(WriteFile(pasta + u"/lojas.txt"_s,
        (u"loja01\t"_s + demo.Connection() + u"\nloja02\t"_s + vazio.Connection() + u"\nloja03\t"_s + PortaFechada
            + u'\n')
            .toUtf8()));
    ambiente.Definir(u"PATH"_s, QFileInfo(Programa).absolutePath() + u':' + qEnvironmentVariable("PATH"));

    const Resultado resultado = ambiente.ExecutarPrograma(u"bash"_s, {u"loop.sh"_s}, pasta);
    QVERIFY2(resultado.codigo == 0, qPrintable(resultado.erro));
    const QString saidaPasta = u"scripts-"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString esperadoNaTela = u"loja01 centavos: %1/loja01-centavos.sql\n"
                                   u"loja01 cartoes: %1/loja01-cartoes.sql\n"
                                   u"loja01 duplicidade: %1/loja01-duplicidade.sql\n"
                                   u"loja02 centavos: nada a corrigir\n"
                                   u"loja02 cartoes: nada a corrigir\n"
                                   u"loja02 duplicidade: nada a corrigir\n"
                                   u"loja03 centavos: FALHOU, veja %1/loja03.log\n"
                                   u"loja03 cartoes: FALHOU, veja %1/loja03.log\n"
                                   u"loja03 duplicidade: FALHOU, veja %1/loja03.log\n"_s.arg(saidaPasta);
    GS_COMPARE_TEXT(QString::fromUtf8(resultado.saida), esperadoNaTela);

    // Each store's scripts in files of their own, as the window gives them.
    const QDir scripts(pasta + u'/' + saidaPasta);
    QStringList arquivos;
    const QStringList palavras = {u"centavos"_s, u"cartoes"_s, u"duplicidade"_s};
    for (int tipo = 0; tipo < 3; ++tipo) {
        const QString nome = u"loja01-%1.sql"_s.arg(palavras.at(tipo));
        arquivos << nome;
        QString esperado;
        GS_TRY(esperado = ScriptDaJanela(demo.Connection(), tipo, MesAtual()));
        QCOMPARE(ReadFile(scripts.filePath(nome)), Bom + esperado.toUtf8());
    }
    arquivos << u"loja01.log"_s << u"loja02.log"_s << u"loja03.log"_s;
    arquivos.sort();
    QCOMPARE(scripts.entryList(QDir::Files, QDir::Name), arquivos);
    const QString falhas = QString::fromUtf8(ReadFile(scripts.filePath(u"loja03.log"_s)));
    QVERIFY2(falhas.startsWith(RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC"_s)), qPrintable(falhas));
    QVERIFY2(!falhas.contains(Senha), qPrintable(falhas));
}

void TstCli::verificar_data()
{
    QTest::addColumn<Dados>("dados");
    QTest::addColumn<int>("hostis"); // the kind whose hostile data the database holds
    QTest::addColumn<Backend>("backend");
    const QStringList nomes = {u"cents"_s, u"cards"_s, u"notes"_s};
    for (const Backend backend : {Backend::Embedded, Backend::Odbc}) {
        const char* sufixo = backend == Backend::Odbc ? "odbc" : "embedded";
        QTest::addRow("demo %s", sufixo) << Dados::Demo << -1 << backend;
        QTest::addRow("empty %s", sufixo) << Dados::Vazio << -1 << backend;
        for (int tipo = 0; tipo < 3; ++tipo)
            QTest::addRow("hostile %s %s", qPrintable(nomes.at(tipo)), sufixo) << Dados::Hostis << tipo << backend;
    }
}

// Each kind's rows and script size as that kind alone gives them, as text
// and as JSON, and the exit code that follows from them. On the demo the
// month is left out: the current one.
void TstCli::verificar()
{
    QFETCH(Dados, dados);
    QFETCH(int, hostis);
    QFETCH(Backend, backend);

    TestDatabase db(dados == Dados::Demo);
    std::optional<TdsTestServer> servidor;
    QString descricao;
    const QString conexao = PrepararConexao(db, dados, hostis, backend, servidor, descricao);
    QVERIFY2(!conexao.isEmpty(), qPrintable(descricao));
    const QString mesItem = dados == Dados::Demo ? MesAtual() : u"03/2026"_s;

    QStringList scripts;
    for (int tipo = 0; tipo < 3; ++tipo) {
        QString script;
        GS_TRY(script = ScriptDaJanela(conexao, tipo, mesItem));
        scripts << script;
    }
    bool algum = false;
    for (const QString& script : std::as_const(scripts))
        algum = algum || !script.isEmpty();
    if (dados == Dados::Demo)
        QVERIFY(!scripts.contains(QString()));
    QCOMPARE(algum, dados != Dados::Vazio);
    const int codigo = algum ? 1 : 0;

    QStringList argumentos = {u"verificar"_s, u"--conexao"_s, conexao};
    if (dados != Dados::Demo)
        argumentos << u"--mes"_s << MesIso(mesItem);
    Ambiente ambiente;

    const Resultado texto = ambiente.Executar(argumentos);
    QVERIFY2(texto.codigo == codigo, qPrintable(u"%1\n%2"_s.arg(texto.codigo).arg(texto.erro)));
    QCOMPARE(texto.erro, QString());
    const QStringList linhas = QString::fromUtf8(texto.saida).split(u'\n');
    QCOMPARE(linhas.size(), 6);
    for (int tipo = 0; tipo < 3; ++tipo)
        QCOMPARE(linhas.at(tipo), LinhaVerificada(tipo, scripts.at(tipo)));
    QCOMPARE(linhas.at(3), u"banco de dados: "_s + descricao);
    QVERIFY2(QRegularExpression(u"^tempo: [0-9]+,[0-9]{2} s$"_s).match(linhas.at(4)).hasMatch(),
        qPrintable(linhas.at(4)));
    QCOMPARE(linhas.at(5), QString());

    const Resultado json = ambiente.Executar(argumentos + QStringList {u"--formato"_s, u"json"_s});
    QVERIFY2(json.codigo == codigo, qPrintable(json.erro));
    QCOMPARE(json.erro, QString());
    QVERIFY(json.saida.endsWith('\n'));
    QCOMPARE(json.saida.count('\n'), 1); // one line, for a log
    QJsonParseError erro;
    const QJsonObject objeto = QJsonDocument::fromJson(json.saida, &erro).object();
    QVERIFY2(erro.error == QJsonParseError::NoError, qPrintable(erro.errorString()));
    QCOMPARE(objeto.value(u"banco"_s).toString(), descricao);
    QCOMPARE(objeto.value(u"mes"_s).toString(), MesIso(mesItem));
    QCOMPARE(objeto.value(u"codigo"_s).toInt(-1), codigo);
    QVERIFY(objeto.value(u"falha"_s).isNull());
    QVERIFY(objeto.value(u"segundos"_s).isDouble());
    const QJsonArray tipos = objeto.value(u"tipos"_s).toArray();
    QCOMPARE(tipos.size(), 3);
    for (int tipo = 0; tipo < 3; ++tipo) {
        const QJsonObject t = tipos.at(tipo).toObject();
        QCOMPARE(t.value(u"tipo"_s).toString(), Palavras.at(tipo));
        QCOMPARE(t.value(u"correcao"_s).toString(), TiposCorrecao().at(tipo).item.trimmed());
        QCOMPARE(t.value(u"registros"_s).toInteger(-1), Registros(tipo, scripts.at(tipo)));
        QCOMPARE(t.value(u"bytes"_s).toInteger(-1), scripts.at(tipo).toUtf8().size());
        QCOMPARE(t.value(u"situacao"_s).toString(),
            scripts.at(tipo).isEmpty() ? u"nada a corrigir"_s : u"a corrigir"_s);
    }
}

void TstCli::verificarFailureInSecondKind_data()
{
    QTest::addColumn<bool>("queda"); // the link drops; otherwise a batch comes back short
    QTest::addColumn<bool>("json");
    QTest::newRow("dropped link, text") << true << false;
    QTest::newRow("dropped link, json") << true << true;
    QTest::newRow("short batch, text") << false << false;
    QTest::newRow("short batch, json") << false << true;
}

// The server fails the first batch of the second kind: the first kind's
// result is printed, the second named as failed, the third not run, exit 2.
void TstCli::verificarFailureInSecondKind()
{
    QFETCH(bool, queda);
    QFETCH(bool, json);

    TestDatabase db(true);
    std::optional<TdsTestServer> servidor;
    QString descricao;
    QString conexao = Conectar(db, Backend::Odbc, servidor, descricao);
    QVERIFY2(!conexao.isEmpty(), qPrintable(descricao));
    Ambiente ambiente;

    // The batches of a connection and of the first kind alone.
    const Resultado sozinho = ambiente.Executar({u"centavos"_s, u"--conexao"_s, conexao});
    QVERIFY2(sozinho.codigo == 1, qPrintable(sozinho.erro));
    const QString centavos = QString::fromUtf8(sozinho.saida);
    const int lotes = int(servidor->Batches().size());
    QVERIFY(lotes > 1);

    TdsServerOptions opcoes;
    (queda ? opcoes.dropAfter : opcoes.shortBatch) = lotes + 1;
    conexao = Conectar(db, Backend::Odbc, servidor, descricao, opcoes);
    QVERIFY2(!conexao.isEmpty(), qPrintable(descricao));

    QStringList argumentos = {u"verificar"_s, u"--conexao"_s, conexao};
    if (json)
        argumentos << u"--formato=json"_s;
    const Resultado resultado = ambiente.Executar(argumentos);
    QVERIFY2(resultado.codigo == 2, qPrintable(u"%1\n%2"_s.arg(resultado.codigo).arg(resultado.erro)));
    QVERIFY2(resultado.erro.startsWith(RelatorioDeErro::Texto(QString())), qPrintable(resultado.erro));
    QVERIFY2(servidor->Batches().size() == lotes + 1, qPrintable(servidor->Batches().join(u'\n')));

    if (!json) {
        const QStringList linhas = QString::fromUtf8(resultado.saida).split(u'\n');
        QCOMPARE(linhas.size(), 6);
        QCOMPARE(linhas.at(0), LinhaVerificada(0, centavos));
        QCOMPARE(linhas.at(1), u"cartoes     FALHOU"_s);
        QCOMPARE(linhas.at(2), u"duplicidade não verificado"_s);
        QCOMPARE(linhas.at(3), u"banco de dados: "_s + descricao);
        return;
    }
    const QJsonObject objeto = QJsonDocument::fromJson(resultado.saida).object();
    QCOMPARE(objeto.value(u"codigo"_s).toInt(-1), 2);
    const QJsonObject falha = objeto.value(u"falha"_s).toObject();
    QCOMPARE(falha.value(u"onde"_s).toString(), u"cartoes"_s);
    QVERIFY2(resultado.erro.contains(falha.value(u"erro"_s).toString()), qPrintable(resultado.erro));
    const QJsonArray tipos = objeto.value(u"tipos"_s).toArray();
    QCOMPARE(tipos.size(), 3);
    QCOMPARE(tipos.at(0).toObject().value(u"situacao"_s).toString(), u"a corrigir"_s);
    QCOMPARE(tipos.at(0).toObject().value(u"registros"_s).toInteger(-1), Registros(0, centavos));
    QCOMPARE(tipos.at(0).toObject().value(u"bytes"_s).toInteger(-1), centavos.toUtf8().size());
    QCOMPARE(tipos.at(1).toObject().value(u"situacao"_s).toString(), u"falhou"_s);
    QVERIFY(!tipos.at(1).toObject().contains(u"registros"_s));
    QCOMPARE(tipos.at(2).toObject().value(u"situacao"_s).toString(), u"não verificado"_s);
}

// The README's loop over stores with verificar, as printed: one line per
// store, for the demo data, an empty database and an unreachable server.
void TstCli::readmeVerificarLoop()
{
    QString bloco;
    for (const QString& candidato : ReadmeBlocks(u"bash"_s)) {
        if (candidato.contains(u"verificar"_s))
            bloco = candidato;
    }
    QVERIFY2(!bloco.isEmpty(), "no ```bash block with verificar in README.md");

    Ambiente ambiente;
    TestDatabase demo(true);
    TestDatabase vazio;
    const QString pasta = ambiente.Pasta();
    QVERIFY(WriteFile(pasta + u"/verificar.sh"_s, bloco.toUtf8()));
    QVERIFY(WriteFile(pasta + u"/lojas.txt"_s,
        (u"loja01\t"_s + demo.Connection() + u"\nloja02\t"_s + vazio.Connection() + u"\nloja03\t"_s + PortaFechada
            + u'\n')
            .toUtf8()));
    ambiente.Definir(u"PATH"_s, QFileInfo(Programa).absolutePath() + u':' + qEnvironmentVariable("PATH"));

    QStringList partes;
    for (int tipo = 0; tipo < 3; ++tipo) {
        QString script;
        GS_TRY(script = ScriptDaJanela(demo.Connection(), tipo, MesAtual()));
        QVERIFY(!script.isEmpty());
        partes << u"%1 %2"_s.arg(Registros(tipo, script)).arg(Palavras.at(tipo));
    }
    const Resultado resultado = ambiente.ExecutarPrograma(u"bash"_s, {u"verificar.sh"_s}, pasta);
    QVERIFY2(resultado.codigo == 0, qPrintable(resultado.erro));
    GS_COMPARE_TEXT(QString::fromUtf8(resultado.saida),
        u"loja01: "_s + partes.join(u", "_s) + u"\nloja02: nada a corrigir\nloja03: FALHOU, veja verificar.log\n"_s);
    const QString log = QString::fromUtf8(ReadFile(pasta + u"/verificar.log"_s));
    QVERIFY2(log.startsWith(RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC"_s)), qPrintable(log));
    QVERIFY2(!log.contains(Senha), qPrintable(log));
}

void TstCli::transacao_data()
{
    QTest::addColumn<Dados>("dados");
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("tipo");
    const QStringList nomes = {u"cents"_s, u"cards"_s, u"notes"_s};
    for (int tipo = 0; tipo < 3; ++tipo) {
        QTest::addRow("demo %s embedded", qPrintable(nomes.at(tipo))) << Dados::Demo << Backend::Embedded << tipo;
        QTest::addRow("demo %s odbc", qPrintable(nomes.at(tipo))) << Dados::Demo << Backend::Odbc << tipo;
        QTest::addRow("hostile %s embedded", qPrintable(nomes.at(tipo))) << Dados::Hostis << Backend::Embedded << tipo;
    }
}

// --transacao: the plain script byte for byte between the wrapper's lines;
// the whole parses as T-SQL; applied to the embedded database (the cents and
// the missing records: it has no _NF_ExclusaoSolicitacao to execute), it
// leaves exactly what the plain script leaves.
void TstCli::transacao()
{
    QFETCH(Dados, dados);
    QFETCH(Backend, backend);
    QFETCH(int, tipo);

    TestDatabase db(dados == Dados::Demo);
    std::optional<TdsTestServer> servidor;
    QString descricao;
    const QString conexao = PrepararConexao(db, dados, tipo, backend, servidor, descricao);
    QVERIFY2(!conexao.isEmpty(), qPrintable(descricao));
    const QString mesItem = dados == Dados::Demo ? MesAtual() : u"03/2026"_s;

    QString plano;
    GS_TRY(plano = ScriptDaJanela(conexao, tipo, mesItem));
    QVERIFY(!plano.isEmpty());

    Ambiente ambiente;
    const Resultado resultado = ambiente.Executar(
        {Palavras.at(tipo), u"--mes"_s, MesIso(mesItem), u"--conexao"_s, conexao, u"--transacao"_s});
    QVERIFY2(resultado.codigo == 1, qPrintable(resultado.erro));
    GS_COMPARE_TEXT(resultado.erro, Banco(descricao) + Gerado(u"Script gerado na saída padrão!"_s, tipo));
    const QByteArray inicio = InicioTransacao.toUtf8();
    const QByteArray fim = FimTransacao.toUtf8();
    QVERIFY2(resultado.saida.startsWith(inicio), resultado.saida.left(300).constData());
    QVERIFY2(resultado.saida.endsWith(fim), resultado.saida.right(300).constData());
    QCOMPARE(resultado.saida.mid(inicio.size(), resultado.saida.size() - inicio.size() - fim.size()), plano.toUtf8());

    const QString envolto = QString::fromUtf8(resultado.saida);
    const qsizetype registros = Registros(tipo, plano);
    QHash<QString, int> esperado = {{u"set_segment"_s, 1}, {u"transaction_statement"_s, 2}};
    if (tipo == 0) {
        esperado.insert(u"update_statement"_s, int(registros));
    } else if (tipo == 1) {
        esperado.insert(u"insert_statement"_s, int(registros));
    } else {
        esperado.insert(u"delete_statement"_s, int(registros));
        esperado.insert(u"execute_script_statement"_s, int(registros));
    }
    CONFERE_SQLFLUFF(envolto, esperado);

    if (backend != Backend::Embedded || tipo == 2)
        return;
    // The same database twice: the plain script applied to one, the wrapped
    // one to the other.
    QTemporaryDir copias;
    const QString caminhoPlano = copias.filePath(u"plano.sqlite"_s);
    const QString caminhoEnvolto = copias.filePath(u"envolto.sqlite"_s);
    QVERIFY(QFile::copy(db.Path(), caminhoPlano));
    QVERIFY(QFile::copy(db.Path(), caminhoEnvolto));
    const QString tabela = u"SELECT * FROM [Movimentações em Cartões de Crédito] ORDER BY Código"_s;
    QStringList antes;
    QStringList depoisPlano;
    QStringList depoisEnvolto;
    {
        DatabaseSession sessao;
        GS_TRY(OpenSession(sessao, u"sqlite:"_s + caminhoPlano));
        GS_TRY(antes = Table(*RunQuery(sessao, tabela)));
        GS_TRY(ApplyScriptText(sessao, plano));
        GS_TRY(depoisPlano = Table(*RunQuery(sessao, tabela)));
    }
    {
        DatabaseSession sessao;
        GS_TRY(OpenSession(sessao, u"sqlite:"_s + caminhoEnvolto));
        GS_TRY(ApplyScriptText(sessao, envolto));
        GS_TRY(depoisEnvolto = Table(*RunQuery(sessao, tabela)));
    }
    QVERIFY(depoisPlano != antes);
    QCOMPARE(depoisEnvolto, depoisPlano);
}

QTEST_GUILESS_MAIN(TstCli)
// On a terminal (a pseudo-terminal made by script(1)), the line of rows
// examined is rewritten as each result set arrives, and once the pace is
// known it tells the time left; at the end it is blanked, and the script
// is the same.
void TstCli::progressOnATerminal()
{
    // 2,000 sales: their group queries travel in one batch, answered one
    // result set at a time.
    TestDatabase db;
    QVERIFY(db.Exec(Volume(2000)));
    TdsTestServer servidor(db.Path(), TdsServerOptions{.resultDelayMs = 3});
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    Ambiente ambiente;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(u"loja.sql"_s);
    // The command line through sh -c, quoted for it.
    const auto citado = [](const QString& texto) { return u"'"_s + QString(texto).replace(u"'"_s, u"'\\''"_s) + u"'"_s; };
    const QString comando = QStringList{citado(Programa), u"centavos"_s, u"--saida"_s, citado(arquivo), u"--conexao"_s,
                                        citado(servidor.Connection())}
                                .join(u' ');
    const Resultado r = ambiente.ExecutarPrograma(u"script"_s, {u"-qfec"_s, comando, u"/dev/null"_s}, {});
    QCOMPARE(r.codigo, 1);
    const QString terminal = QString::fromUtf8(r.saida);
    const QStringList linhas = terminal.split(u'\r');
    static const QRegularExpression contagem(u"^(\\d+) de (\\d+) registros examinados"_s);
    QList<int> valores;
    bool restante = false;
    for (const QString& linha : linhas) {
        const QRegularExpressionMatch m = contagem.match(linha);
        if (!m.hasMatch())
            continue;
        valores << m.captured(1).toInt();
        restante = restante
            || QRegularExpression(u", (cerca de \\d+ min restantes?|menos de 1 min restante)$"_s).match(linha.trimmed()).hasMatch();
    }
    QVERIFY2(valores.size() >= 10, qPrintable(terminal));
    QVERIFY(std::is_sorted(valores.cbegin(), valores.cend()));
    QVERIFY2(restante, qPrintable(terminal));
    QString esperado;
    GS_TRY(esperado = ScriptDaJanela(db.Connection(), 0, {}));
    QFile gravado(arquivo);
    QVERIFY(gravado.open(QIODevice::ReadOnly));
    GS_COMPARE_TEXT(QString::fromUtf8(gravado.readAll().mid(3)), esperado);
}

void TstCli::timeLeft_data()
{
    QTest::addColumn<qsizetype>("examinadas");
    QTest::addColumn<qsizetype>("total");
    QTest::addColumn<qint64>("decorridoMs");
    QTest::addColumn<QString>("texto");
    // clang-format off
    //                                 examined  total  elapsed   the line
    QTest::newRow("nothing yet")     << qsizetype(0)    << qsizetype(2695) << qint64(9000)   << u"0 de 2695 registros examinados"_s;
    QTest::newRow("too soon")        << qsizetype(500)  << qsizetype(2695) << qint64(1500)   << u"500 de 2695 registros examinados"_s;
    QTest::newRow("seconds left")    << qsizetype(1000) << qsizetype(2000) << qint64(20000)  << u"1000 de 2000 registros examinados, menos de 1 min restante"_s;
    QTest::newRow("one minute")      << qsizetype(1000) << qsizetype(2000) << qint64(70000)  << u"1000 de 2000 registros examinados, cerca de 1 min restante"_s;
    QTest::newRow("2% after 15 s")   << qsizetype(20)   << qsizetype(1000) << qint64(15000)  << u"20 de 1000 registros examinados, cerca de 12 min restantes"_s;
    QTest::newRow("done")            << qsizetype(2000) << qsizetype(2000) << qint64(90000)  << u"2000 de 2000 registros examinados"_s;
    // clang-format on
}

// The time left is a rule of three on the rows examined so far, shown once
// two seconds have given it something to go by, and never at the end.
void TstCli::timeLeft()
{
    QFETCH(qsizetype, examinadas);
    QFETCH(qsizetype, total);
    QFETCH(qint64, decorridoMs);
    QFETCH(QString, texto);
    QCOMPARE(Execucao::TextoProgresso(examinadas, total, decorridoMs), texto);
}

#include "tst_cli.moc"
