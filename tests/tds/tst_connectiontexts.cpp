// Connection texts as a technician types them, mistakes included, through
// the command line and the window: each one either reaches the database it
// names or is refused with a line that says what to fix, and its password
// appears in no output at all (stdout, stderr, the window's report).

#include "ComponentError.h"
#include "MessagePrompt.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "frmGeradorScript.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Programa = QStringLiteral(GS_CLI_PATH);

struct Saida {
    int codigo = -1;
    QString texto; // stdout and stderr
};

// gerador-scripts-cli with a home of its own and nothing configured.
Saida LinhaDeComando(const QString& conexao)
{
    QTemporaryDir casa;
    QProcess processo;
    processo.setProcessEnvironment(EnvironmentWithHome(casa));
    processo.start(Programa, {u"centavos"_s, u"--conexao"_s, conexao});
    Saida saida;
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit) {
        saida.texto = u"não terminou: "_s + processo.errorString();
        return saida;
    }
    saida.codigo = processo.exitCode();
    saida.texto = QString::fromUtf8(processo.readAllStandardOutput() + processo.readAllStandardError());
    return saida;
}

// What the process writes to stderr while `action` runs.
QString StderrOf(const std::function<void()>& action)
{
    QTemporaryFile arquivo;
    if (!arquivo.open())
        return u"sem arquivo temporário"_s;
    std::fflush(stderr);
    const int original = ::dup(STDERR_FILENO);
    ::dup2(arquivo.handle(), STDERR_FILENO);
    try {
        action();
    } catch (...) {
        std::fflush(stderr);
        ::dup2(original, STDERR_FILENO);
        ::close(original);
        throw;
    }
    std::fflush(stderr);
    ::dup2(original, STDERR_FILENO);
    ::close(original);
    arquivo.seek(0);
    return QString::fromUtf8(arquivo.readAll());
}

// The window opened on the connection from the environment, as main() opens
// it: the start-up line on stderr, or the error report it would show.
Saida Janela(const QString& conexao)
{
    QTemporaryDir casa;
    ScopedEnvironment config("XDG_CONFIG_HOME", casa.filePath(u"config"_s));
    ScopedEnvironment dados("XDG_DATA_HOME", casa.filePath(u"data"_s));
    ScopedEnvironment ambiente("DATABASE_SESSION_CONNECTION", conexao);
    Saida saida;
    frmGeradorScript form;
    try {
        saida.texto = StderrOf([&form] { form.Form_Load(); });
        saida.texto += form.windowTitle();
        saida.codigo = 0;
    } catch (const ComponentError& error) {
        saida.texto = MessagePrompt::RuntimeErrorText(error.Message());
        saida.codigo = 2;
    }
    return saida;
}

} // namespace

class TestConnectionTexts : public QObject
{
    Q_OBJECT

private slots:
    void passwordInNoOutput_data();
    void passwordInNoOutput();
};

void TestConnectionTexts::passwordInNoOutput_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("connection"); // PORT and PASSWORD filled in
    QTest::addColumn<int>("exitCode");       // of the command line: 1 a script, 2 refused
    QTest::addColumn<QStringList>("expected"); // in both outputs
    QTest::addColumn<QString>("database");     // the database the server must see; "-": no login

    const QString odbc = u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;TDS_Version=7.4;"_s;
    const QString prefix = u"mas não começa com odbc:. Escreva odbc: na frente dela"_s;
    // clang-format off
    //                                     password            connection                                                       exit  the outputs hold                                                                 server sees
    QTest::newRow("missing prefix")    << u"Zq9#Prefixo"_s  << odbc + u"Database=Retaguarda;UID=sa;PWD=PASSWORD"_s             << 2 << QStringList{prefix}                                                            << u"-"_s;
    QTest::newRow("obdc:")             << u"Zq9#Obdc"_s     << u"obdc:"_s + odbc + u"UID=sa;PWD=PASSWORD"_s                 << 2 << QStringList{u"\"obdc:\", que não é um prefixo conhecido"_s, u"odbc:"_s, u"sqlite:"_s} << u"-"_s;
    QTest::newRow("PDW=")              << u"Zq9#Pdw"_s      << u"odbc:"_s + odbc + u"UID=sa;PDW=PASSWORD"_s                 << 2 << QStringList{u"Login failed for user 'sa'."_s, u"PDW=***"_s}            << QString();
    QTest::newRow("zero-width space")  << u"Zq9#Invisivel"_s << u"odbc:"_s + odbc + u"UID=sa;\u200BPWD=PASSWORD"_s         << 2 << QStringList{u"caractere invisível (U+200B)"_s}                           << u"-"_s;
    QTest::newRow("unclosed brace")    << u"Zq9#Chave"_s    << u"odbc:Driver={FreeTDS;Server=127.0.0.1;Port=PORT;UID=sa;PWD=PASSWORD"_s << 2 << QStringList{u"o valor de Driver abre chaves '{' e não as fecha"_s} << u"-"_s;
    QTest::newRow("Database =X")       << u"Zq9#Espaco"_s   << u"odbc:"_s + odbc + u"Database =Retaguarda;UID=sa;PWD=PASSWORD"_s << 1 << QStringList{u"Database=Retaguarda;"_s, u"(banco de dados no servidor: Retaguarda)"_s} << u"Retaguarda"_s;
    QTest::newRow("key twice")         << u"Zq9#Duas"_s     << u"odbc:"_s + odbc + u"Database=Retaguarda;UID=sa;PWD=PASSWORD;database=Outra"_s << 2 << QStringList{u"a chave Database aparece mais de uma vez"_s} << u"-"_s;
    QTest::newRow("70,000 characters") << u"Zq9#Longa"_s    << u"odbc:"_s + odbc + u"UID=sa;PWD=PASSWORD"_s + QString(70000, u'x') << 2 << QStringList{u"e o ODBC aceita no máximo 32767"_s} << u"-"_s;
    // clang-format on
}

void TestConnectionTexts::passwordInNoOutput()
{
    QFETCH(QString, password);
    QFETCH(QString, connection);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(QString, database);

    TestDatabase db(true);
    TdsServerOptions options;
    options.password = password;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    const QString text = QString(connection)
                             .replace(u"PORT"_s, QString::number(server.Port()))
                             .replace(u"PASSWORD"_s, password);

    const Saida cli = LinhaDeComando(text);
    const Saida window = Janela(text);
    for (const Saida& saida : {cli, window}) {
        QVERIFY2(!saida.texto.contains(password), qPrintable(saida.texto.left(2000)));
        // Not even a part of it.
        QVERIFY2(!saida.texto.contains(password.mid(4)), qPrintable(saida.texto.left(2000)));
        for (const QString& part : expected)
            QVERIFY2(saida.texto.contains(part), qPrintable(part + u"\n---\n"_s + saida.texto.left(2000)));
    }
    QCOMPARE(cli.codigo, exitCode);
    QCOMPARE(window.codigo, exitCode == 2 ? 2 : 0);

    const QStringList logins = server.Logins();
    if (database == u"-"_s) {
        QVERIFY2(logins.isEmpty(), qPrintable(logins.join(u" | "_s)));
    } else {
        QVERIFY(!logins.isEmpty());
        for (const QString& login : logins)
            QCOMPARE(login.section(u'\t', 2), database);
    }
}

QTEST_MAIN(TestConnectionTexts)
#include "tst_connectiontexts.moc"
