// Connections as technicians write them, and servers that fail them: every
// string reaches the TDS test server's login exactly as written, a server
// that goes quiet ends in the report within its timeout, and each failure
// says what to check.

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "Periodo.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The login the server must see, whatever the string's order.
QString ExpectedLogin(const TdsServerOptions& options)
{
    return options.user + u'\t' + options.password + u'\t' + options.database;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void stringsConnectAsWritten_data();
    void stringsConnectAsWritten();
    void silentServerEndsInReport_data();
    void silentServerEndsInReport();
    void cancelOnSilentServer();
    void failureSaysWhatToCheck_data();
    void failureSaysWhatToCheck();
};

void TestConnection::stringsConnectAsWritten_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("connection"); // PORT and PASSWORD filled in; DSN: an ODBCINI file
    QTest::addColumn<QByteArray>("odbcIni"); // empty: none

    const QString plain = u"Teste#123"_s;
    const QString braced = u"a;b=c"_s;
    // One data source name per row: the driver manager keeps what it read of
    // a DSN for a while, and each row's server has a port of its own.
    const auto dsn = [](const char* name) {
        return QByteArray("[") + name + "]\nDriver = FreeTDS\nServer = 127.0.0.1\nPort = PORT\nTDS_Version = 7.4\n"
             + "Database = Retaguarda\n";
    };
    // clang-format off
    //                                            password  connection                                                                                                   ODBCINI file
    QTest::newRow("password last")             << plain  << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;Database=Retaguarda;TDS_Version=7.4;ClientCharset=UTF-8;UID=sa;PWD=PASSWORD"_s << QByteArray();
    QTest::newRow("password last, no charset") << plain  << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;Database=Retaguarda;TDS_Version=7.4;UID=sa;PWD=PASSWORD"_s << QByteArray();
    QTest::newRow("database last")             << plain  << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;UID=sa;PWD=PASSWORD;TDS_Version=7.4;ClientCharset=UTF-8;Database=Retaguarda"_s << QByteArray();
    QTest::newRow("trailing ;")                << plain  << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;Database=Retaguarda;TDS_Version=7.4;UID=sa;PWD=PASSWORD;"_s << QByteArray();
    QTest::newRow("braced driver")             << plain  << u"Driver={FreeTDS};Server=127.0.0.1;Port=PORT;Database=Retaguarda;TDS_Version=7.4;UID=sa;PWD=PASSWORD"_s << QByteArray();
    QTest::newRow("braced ; and =, last")      << braced << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;Database=Retaguarda;TDS_Version=7.4;UID=sa;PWD={a;b=c}"_s << QByteArray();
    QTest::newRow("braced ; and =, inside")    << braced << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;PWD={a;b=c};UID=sa;Database=Retaguarda;TDS_Version=7.4"_s << QByteArray();
    QTest::newRow("DSN")                       << plain  << u"DSN=Loja12;UID=sa;PWD=PASSWORD"_s                                                                     << dsn("Loja12");
    QTest::newRow("DSN, charset")              << plain  << u"DSN=Loja13;UID=sa;PWD=PASSWORD;ClientCharset=UTF-8"_s                                                << dsn("Loja13");
    // clang-format on
}

// A string reaches the driver exactly: the server sees the password and the
// database as written, with nothing appended to the last attribute.
void TestConnection::stringsConnectAsWritten()
{
    QFETCH(QString, password);
    QFETCH(QString, connection);
    QFETCH(QByteArray, odbcIni);

    TestDatabase db(true);
    TdsServerOptions options;
    options.password = password;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    const QString port = QString::number(server.Port());

    QTemporaryDir dir;
    std::optional<ScopedEnvironment> ini;
    if (!odbcIni.isEmpty()) {
        const QString path = dir.filePath(u"odbc.ini"_s);
        QVERIFY(WriteFile(path, odbcIni.replace("PORT", port.toUtf8())));
        ini.emplace("ODBCINI", path);
    }

    DatabaseSession session;
    try {
        OpenSession(session, u"odbc:"_s + QString(connection).replace(u"PORT"_s, port).replace(u"PASSWORD"_s, password));
        QCOMPARE(RunQuery(session, u"SELECT Nome FROM Empresa"_s)->Value(0).toString(),
                 u"Supermercado Boa Vizinhança Ltda"_s);
    } catch (const ComponentError& error) {
        QFAIL(qPrintable(error.Message() + u"\nlogins: "_s + server.Logins().join(u" | "_s)));
    }
    const QStringList logins = server.Logins();
    QVERIFY(!logins.isEmpty());
    for (const QString& login : logins)
        QCOMPARE(login, ExpectedLogin(options));
}

void TestConnection::silentServerEndsInReport_data()
{
    QTest::addColumn<bool>("duringLogin"); // else from the generation's second batch on
    QTest::addColumn<QString>("message");
    // clang-format off
    //                              login   message
    QTest::newRow("login")       << true  << u"não respondeu ao login em 2 s"_s;
    QTest::newRow("mid-batch")   << false << u"O servidor ficou 2 s sem responder à consulta; nenhum script foi gerado."_s;
    // clang-format on
}

// A link that dies without a reset leaves the socket open and silent: the
// tool must not wait on it for ever. The report says which wait ran out and
// where to change it, and a generation leaves no script.
void TestConnection::silentServerEndsInReport()
{
    QFETCH(bool, duringLogin);
    QFETCH(QString, message);
    constexpr int Timeout = 2;
    ScopedEnvironment login("DATABASE_SESSION_LOGIN_TIMEOUT", QString::number(Timeout));
    ScopedEnvironment query("DATABASE_SESSION_QUERY_TIMEOUT", QString::number(Timeout));

    TestDatabase db(true);
    // After the connection's own batches, the generation's first query; the
    // server goes silent at its second.
    const int connectBatches = TdsTestServer::BatchesOfAConnection(db.Path());
    QVERIFY(connectBatches >= 0);
    TdsServerOptions options;
    options.silentLogin = duringLogin;
    options.silentAfter = duringLogin ? 0 : connectBatches + 2;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));

    QString script = u"nada"_s;
    QElapsedTimer clock;
    clock.start();
    const QString error = ErrorOf([&] {
        DatabaseSession session;
        OpenSession(session, server.Connection());
        // Cents: its request query, then a batch of the sales' payment groups.
        script = TiposCorrecao().at(0).gerar(session, [](QString&, QString&) {}, nullptr);
    });
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.contains(duringLogin ? u"login-timeout"_s : u"query-timeout"_s), qPrintable(error));
    if (!duringLogin)
        QVERIFY2(error.contains(u"SQL (consulta 1 de "_s), qPrintable(error));
    QVERIFY2(!error.contains(TdsServerOptions().password), qPrintable(error));
    QCOMPARE(script, u"nada"_s);
    QVERIFY2(elapsed < (Timeout + 5) * 1000, qPrintable(u"%1 ms"_s.arg(elapsed)));
}

// A cancel that the server never acknowledges still ends the query within
// about a second: the connection is left behind, not waited on.
void TestConnection::cancelOnSilentServer()
{
    TestDatabase db(true);
    const int connectBatches = TdsTestServer::BatchesOfAConnection(db.Path());
    QVERIFY(connectBatches >= 0);
    TdsServerOptions options;
    options.silentAfter = connectBatches + 1;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    DatabaseSession session;
    OpenSession(session, server.Connection());

    QElapsedTimer clock;
    std::thread canceller([&session] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        session.Cancel();
    });
    clock.start();
    bool cancelled = false;
    try {
        RunQuery(session, u"SELECT Nome FROM Empresa"_s);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (const ComponentError& error) {
        canceller.join();
        QFAIL(qPrintable(error.Message()));
    }
    const qint64 elapsed = clock.elapsed();
    canceller.join();
    QVERIFY(cancelled);
    QVERIFY2(elapsed < 3000, qPrintable(u"%1 ms"_s.arg(elapsed)));
}

void TestConnection::failureSaysWhatToCheck_data()
{
    QTest::addColumn<QString>("connection"); // PORT and PASSWORD filled in
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    //                                  connection                                                                          the report holds
    QTest::newRow("driver misspelt") << u"Driver=FreeTSD;Server=127.0.0.1;Port=PORT;UID=sa;PWD=PASSWORD"_s               << QStringList{u"Can't open lib 'FreeTSD'"_s, u"O driver ODBC \"FreeTSD\" não está instalado"_s, u"Drivers instalados: "_s, u"FreeTDS"_s};
    QTest::newRow("unknown DSN")     << u"DSN=LojaQueNaoExiste;UID=sa;PWD=PASSWORD"_s                                    << QStringList{u"A fonte de dados (DSN) \"LojaQueNaoExiste\" não foi encontrada"_s};
    QTest::newRow("closed port")     << u"Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;PWD=PASSWORD;TDS_Version=7.4"_s  << QStringList{u"O servidor não foi alcançado: verifique o nome do servidor, a porta ou a instância (SERVIDOR\\INSTANCIA) e o firewall."_s};
    QTest::newRow("unknown database") << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;UID=sa;PWD=PASSWORD;TDS_Version=7.4;Database=Outra"_s << QStringList{u"Cannot open database \"Outra\""_s, u"Verifique o nome do banco de dados (Database=...)."_s};
    QTest::newRow("wrong password")  << u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;UID=sa;PWD=errada;TDS_Version=7.4"_s << QStringList{u"Login failed for user 'sa'."_s, u"Verifique o usuário (UID) e a senha (PWD)."_s};
    // clang-format on
}

// The driver's own text, then one line that says what to do.
void TestConnection::failureSaysWhatToCheck()
{
    QFETCH(QString, connection);
    QFETCH(QStringList, expected);
    TestDatabase db;
    TdsTestServer server(db.Path());
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    const QString password = TdsServerOptions().password;

    DatabaseSession session;
    const QString error = ErrorOf([&] {
        OpenSession(session, u"odbc:"_s + QString(connection)
                                              .replace(u"PORT"_s, QString::number(server.Port()))
                                              .replace(u"PASSWORD"_s, password));
    });
    for (const QString& part : expected)
        QVERIFY2(error.contains(part), qPrintable(error));
    QVERIFY2(!error.contains(password), qPrintable(error));
    QVERIFY(!session.IsOpen());
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
