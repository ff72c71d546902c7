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
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
    {
        m_ambiente = QProcessEnvironment::systemEnvironment();
        m_ambiente.insert(u"HOME"_s, m_casa.path());
        m_ambiente.insert(u"XDG_CONFIG_HOME"_s, m_casa.filePath(u"config"_s));
        m_ambiente.insert(u"XDG_DATA_HOME"_s, m_casa.filePath(u"data"_s));
        for (const QString& nome : {u"DATABASE_SESSION_CONNECTION"_s, u"DATABASE_SESSION_LOGIN_TIMEOUT"_s,
                 u"DATABASE_SESSION_QUERY_TIMEOUT"_s})
            m_ambiente.remove(nome);
    }

    // The demo database the program builds where the window would.
    QString Demo() const { return m_casa.filePath(u"data/gerador-scripts/demo.sqlite"_s); }
    QString Pasta() const { return m_casa.path(); }

    Resultado Executar(const QStringList& argumentos, const QString& pasta = {}) const
    {
        return ExecutarPrograma(Programa, argumentos, pasta);
    }

    Resultado ExecutarPrograma(const QString& programa, const QStringList& argumentos, const QString& pasta) const
    {
        QProcess processo;
        processo.setProcessEnvironment(m_ambiente);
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

} // namespace

enum class Dados { Demo, Hostis };
Q_DECLARE_METATYPE(Dados)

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
    void readmeLoopOverStores();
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
        descricao = u"odbc:"_s + servidor->OdbcConnectionString().replace(TdsServerOptions().password, u"***"_s);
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
    QTest::newRow("window's month item") << QStringList{u"duplicidade"_s, u"--mes"_s, u"03/2026"_s}            << 2 << naoDeuMes.arg(u"03/2026"_s) + Uso                                                  << false << QString() << QString();
    QTest::newRow("unknown kind")        << QStringList{u"centavo"_s}                                          << 2 << u"gerador-scripts-cli: tipo de correção desconhecido: \"centavo\" (use centavos, cartoes ou duplicidade).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("no kind")             << QStringList{u"--conexao"_s, vazio}                                 << 2 << u"gerador-scripts-cli: falta o tipo de correção (centavos, cartoes ou duplicidade).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("two kinds")           << QStringList{u"centavos"_s, u"cartoes"_s}                           << 2 << u"gerador-scripts-cli: mais de um tipo de correção: \"centavos\" e \"cartoes\".\n"_s + Uso << false << QString() << QString();
    QTest::newRow("unknown option")      << QStringList{u"centavos"_s, u"--mês"_s, u"2026-03"_s}               << 2 << u"gerador-scripts-cli: opção desconhecida: \"--mês\".\n"_s + Uso                   << false << QString() << QString();
    QTest::newRow("option without value")<< QStringList{u"centavos"_s, u"--saida"_s}                           << 2 << u"gerador-scripts-cli: falta o valor de --saida.\n"_s + Uso                           << false << QString() << QString();
    QTest::newRow("empty connection")    << QStringList{u"centavos"_s, u"--conexao="_s}                        << 2 << u"gerador-scripts-cli: --conexao vazia (use sqlite:CAMINHO ou odbc:CADEIA-DE-CONEXÃO).\n"_s + Uso << false << QString() << QString();
    QTest::newRow("unreachable database")<< QStringList{u"centavos"_s, u"--conexao"_s, PortaFechada}           << 2 << RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC (Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=suporte;PWD=***;"_s) << true << QString() << QString();
    QTest::newRow("help")                << QStringList{u"--help"_s}                                           << 0 << QString()                                                                          << false << u"Uso: gerador-scripts-cli centavos|cartoes|duplicidade [--mes AAAA-MM] [--saida ARQUIVO] [--conexao CONEXAO]\n"_s << QString();
    QTest::newRow("version")             << QStringList{u"--version"_s}                                        << 0 << QString()                                                                          << false << u"gerador-scripts-cli " GS_VERSION "\n"_s << QString();
    QTest::newRow("from the environment") << QStringList{u"centavos"_s}                                        << 0 << bancoVazio + NadaEncontrado                                                         << false << QString() << vazio;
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
        for (const QString& parte : {u"Códigos de saída:\n  0  nada a corrigir"_s, u"\n  1  script gerado\n"_s,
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

    const QString criar = RelatorioDeErro::Texto(u"Não foi possível criar o arquivo \""_s);
    // clang-format off
    //                                          database         there   folder              code  stderr
    QTest::newRow("script, new file")        << u"demo"_s    << false << QString()        << 1 << Banco(u"{demo}"_s);
    QTest::newRow("script over a file")      << u"demo"_s    << true  << QString()        << 1 << Banco(u"{demo}"_s);
    QTest::newRow("nothing, no file")        << u"vazio"_s   << false << QString()        << 0 << Banco(u"{vazio}"_s) + NadaEncontrado;
    QTest::newRow("nothing, file kept")      << u"vazio"_s   << true  << QString()        << 0 << Banco(u"{vazio}"_s) + NadaEncontrado;
    QTest::newRow("failure, file kept")      << u"fechada"_s << true  << QString()        << 2 << RelatorioDeErro::Texto(u"Não foi possível conectar via ODBC"_s);
    QTest::newRow("no such folder")          << u"demo"_s    << false << u"nao/existe"_s  << 2 << Banco(u"{demo}"_s) + criar;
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
