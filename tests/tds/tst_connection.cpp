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
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The login the server must see, whatever the string's order.
QString ExpectedLogin(const TdsServerOptions& options)
{
    return options.user + u'\t' + options.password + u'\t' + options.database;
}

// The data sources of `odbcIni` (PORT filled in) as unixODBC's user file,
// through ODBCINI while `ini` lives; nothing when it is empty.
bool UseOdbcIni(const QTemporaryDir& dir, QByteArray odbcIni, const QString& port,
    std::optional<ScopedEnvironment>& ini)
{
    if (odbcIni.isEmpty())
        return true;
    const QString path = dir.filePath(u"odbc.ini"_s);
    if (!WriteFile(path, odbcIni.replace("PORT", port.toUtf8())))
        return false;
    ini.emplace("ODBCINI", path);
    return true;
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
    void databaseIsTheOneAskedFor_data();
    void databaseIsTheOneAskedFor();
    void timeoutReportSaysWhereItCameFrom_data();
    void timeoutReportSaysWhereItCameFrom();
    void failedReconnectionStaysUsable();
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
    // Keys as typed with spaces around them (Key = value, as odbc.ini is written) and in any case.
    QTest::newRow("spaces around keys")        << plain  << u" Driver = FreeTDS ; Server = 127.0.0.1 ;Port=PORT; Database =Retaguarda;tds_version=7.4;uid=sa;PWD=PASSWORD"_s << QByteArray();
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
    QVERIFY(UseOdbcIni(dir, odbcIni, port, ini));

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
    // The key with spaces around it: the driver is found all the same.
    QTest::newRow("driver misspelt, spaces") << u"Driver = FreeTSD;Server=127.0.0.1;Port=PORT;UID=sa;PWD=PASSWORD"_s << QStringList{u"O driver ODBC \"FreeTSD\" não está instalado"_s};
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

void TestConnection::databaseIsTheOneAskedFor_data()
{
    QTest::addColumn<QString>("connection"); // PORT and PASSWORD filled in; DSN: an ODBCINI file
    QTest::addColumn<QByteArray>("odbcIni");  // empty: none
    QTest::addColumn<QString>("landIn");      // where the server puts every login; empty: where it asks
    QTest::addColumn<QString>("asked");       // what the login must ask for
    QTest::addColumn<QString>("expected");    // in the banner, or in the report when it starts with "!"

    const QString base = u"Driver=FreeTDS;Server=127.0.0.1;Port=PORT;TDS_Version=7.4;UID=sa;PWD=PASSWORD;"_s;
    const auto dsn = [](const char* name, const char* database) {
        return QByteArray("[") + name + "]\nDriver = FreeTDS\nServer = 127.0.0.1\nPort = PORT\nTDS_Version = 7.4\n"
             + (database ? QByteArray("Database = ") + database + "\n" : QByteArray());
    };
    const QString elsewhere = u"!A conexão pede o banco de dados \"Retaguarda\", e o servidor abriu \"Loja7\": nenhum script é gerado de outro banco."_s;
    // clang-format off
    //                                   connection                                 odbc.ini                          lands in            asked               banner, or !report
    QTest::newRow("as written")      << base + u"Database=Retaguarda"_s          << QByteArray()                  << QString()       << u"Retaguarda"_s << u";PWD=***;Database=Retaguarda (banco de dados no servidor: Retaguarda)"_s;
    QTest::newRow("space before =")  << base + u"Database =Retaguarda"_s         << QByteArray()                  << QString()       << u"Retaguarda"_s << u";PWD=***;Database=Retaguarda (banco de dados no servidor: Retaguarda)"_s;
    QTest::newRow("key in capitals") << base + u" DATABASE = Retaguarda "_s      << QByteArray()                  << QString()       << u"Retaguarda"_s << u"(banco de dados no servidor: Retaguarda)"_s;
    QTest::newRow("none named")      << base.chopped(1)                          << QByteArray()                  << QString()       << QString()       << u"(banco de dados no servidor: Loja7)"_s;
    QTest::newRow("landed elsewhere") << base + u"Database=Retaguarda"_s         << QByteArray()                  << u"Loja7"_s      << u"Retaguarda"_s << elsewhere + u" Verifique Database=... na conexão"_s;
    QTest::newRow("DSN")             << u"DSN=Loja21;UID=sa;PWD=PASSWORD"_s      << dsn("Loja21", "Retaguarda")   << QString()       << u"Retaguarda"_s << u"(banco de dados no servidor: Retaguarda)"_s;
    QTest::newRow("DSN, elsewhere")  << u"DSN=Loja22;UID=sa;PWD=PASSWORD"_s      << dsn("Loja22", "Retaguarda")   << u"Loja7"_s      << u"Retaguarda"_s << elsewhere + u" Verifique Database na fonte de dados Loja22 (odbc.ini)"_s;
    QTest::newRow("DSN, none named") << u"DSN=Loja23;UID=sa;PWD=PASSWORD"_s      << dsn("Loja23", nullptr)        << QString()       << QString()       << u"(banco de dados no servidor: Loja7)"_s;
    // clang-format on
}

// The server receives the database as the technician meant it, and says
// which database the connection is in: one other than the connection names
// is a report, never a script from another store's database.
void TestConnection::databaseIsTheOneAskedFor()
{
    QFETCH(QString, connection);
    QFETCH(QByteArray, odbcIni);
    QFETCH(QString, landIn);
    QFETCH(QString, asked);
    QFETCH(QString, expected);

    TestDatabase db(true);
    TdsServerOptions options;
    options.database.clear(); // any name is let in
    options.defaultDatabase = u"Loja7"_s;
    options.landIn = landIn;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    const QString port = QString::number(server.Port());
    QTemporaryDir dir;
    std::optional<ScopedEnvironment> ini;
    QVERIFY(UseOdbcIni(dir, odbcIni, port, ini));

    DatabaseSession session;
    QString banner;
    const QString error = ErrorOf([&] {
        OpenSession(session, u"odbc:"_s + QString(connection).replace(u"PORT"_s, port).replace(u"PASSWORD"_s, options.password));
        banner = session.Description();
    });
    if (expected.startsWith(u'!')) {
        QVERIFY2(error.contains(expected.mid(1)), qPrintable(error));
        QVERIFY(!session.IsOpen());
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(banner.endsWith(expected), qPrintable(banner));
    }
    QVERIFY2(!(error + banner).contains(options.password), qPrintable(error + banner));
    const QStringList logins = server.Logins();
    QVERIFY(!logins.isEmpty());
    for (const QString& login : logins)
        QCOMPARE(login.section(u'\t', 2), asked);
}

void TestConnection::timeoutReportSaysWhereItCameFrom_data()
{
    QTest::addColumn<QString>("from"); // variable, file, default (connection in the file), default-cli
    QTest::addColumn<QStringList>("expected");
    const QString variable = u"DATABASE_SESSION_LOGIN_TIMEOUT"_s;
    // clang-format off
    QTest::newRow("variable")      << u"variable"_s    << QStringList{u"vem da variável de ambiente DATABASE_SESSION_LOGIN_TIMEOUT"_s, u"login-timeout=SEGUNDOS em "_s};
    QTest::newRow("file")          << u"file"_s        << QStringList{u"vem de login-timeout, em INI"_s, variable};
    QTest::newRow("default, file") << u"default"_s     << QStringList{u"é o padrão; para mudá-lo, escreva login-timeout=SEGUNDOS em INI"_s, variable};
    QTest::newRow("default, --conexao") << u"default-cli"_s << QStringList{u"é o padrão; para mudá-lo, defina a variável de ambiente DATABASE_SESSION_LOGIN_TIMEOUT"_s, u"login-timeout=SEGUNDOS em INI"_s};
    // clang-format on
}

// A login that times out says where its time came from and both ways to
// change it: the variable and the settings file.
void TestConnection::timeoutReportSaysWhereItCameFrom()
{
    QFETCH(QString, from);
    QFETCH(QStringList, expected);
    TestDatabase db;
    TdsServerOptions options;
    options.silentLogin = true;
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));

    QTemporaryDir home;
    ScopedEnvironment config("XDG_CONFIG_HOME", home.filePath(u"config"_s));
    const QString ini = home.filePath(u"config/%1/database-session.ini"_s.arg(QCoreApplication::applicationName()));
    const bool viaFile = from != u"default-cli"_s;
    ScopedEnvironment connection("DATABASE_SESSION_CONNECTION", viaFile ? QString() : server.Connection());
    ScopedEnvironment variable("DATABASE_SESSION_LOGIN_TIMEOUT", from == u"variable"_s ? u"1"_s : QString());
    if (viaFile) {
        QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
        QByteArray text = "connection=\"" + server.Connection().toUtf8() + "\"\n";
        if (from == u"file"_s || from == u"variable"_s)
            text += "login-timeout=1\n";
        QVERIFY(WriteFile(ini, text));
    }
    // The default is long: the report is built without waiting for it.
    SessionTimeouts timeouts;
    if (from == u"default"_s || from == u"default-cli"_s) {
        const SessionSettings settings = DatabaseSession::ConfiguredSettings();
        QCOMPARE(settings.timeouts.login, 15);
        const QString origin = settings.timeouts.Origin(true);
        for (const QString& part : expected)
            QVERIFY2(origin.contains(QString(part).replace(u"INI"_s, ini)), qPrintable(origin));
        return;
    }
    DatabaseSession session;
    const QString error = ErrorOf([&] { OpenSession(session); });
    QVERIFY2(error.contains(u"não respondeu ao login em 1 s"_s), qPrintable(error));
    for (const QString& part : expected)
        QVERIFY2(error.contains(QString(part).replace(u"INI"_s, ini)), qPrintable(error));
}

// After a cancel the driver cannot deliver, the next query connects again.
// When that reconnection fails, or is cancelled, the query after it connects
// again once more: a report or a right result each time, never a crash.
void TestConnection::failedReconnectionStaysUsable()
{
    ScopedEnvironment login("DATABASE_SESSION_LOGIN_TIMEOUT", u"2"_s);
    TestDatabase db(true);
    const int connectBatches = TdsTestServer::BatchesOfAConnection(db.Path());
    QVERIFY(connectBatches >= 0);
    TdsServerOptions silent;
    silent.silentAfter = connectBatches + 1;
    std::optional<TdsTestServer> server(std::in_place, db.Path(), silent);
    QVERIFY2(server->IsRunning(), qPrintable(server->ErrorString()));
    const quint16 port = server->Port();
    DatabaseSession session;
    OpenSession(session, server->Connection());

    // Runs a query, cancelled after `cancelAfterMs` (never when negative):
    // "ok", "cancelled" or the report.
    const auto query = [&session](int cancelAfterMs) {
        session.ResetCancel();
        std::thread canceller;
        if (cancelAfterMs >= 0) {
            canceller = std::thread([&session, cancelAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
                session.Cancel();
            });
        }
        QString outcome;
        try {
            outcome = RunQuery(session, u"SELECT Nome FROM Empresa"_s)->Value(0).toString();
        } catch (const CancelledError&) {
            outcome = u"cancelled"_s;
        } catch (const ComponentError& error) {
            outcome = error.Message();
        }
        if (canceller.joinable())
            canceller.join();
        return outcome;
    };
    const QString company = u"Supermercado Boa Vizinhança Ltda"_s;

    QCOMPARE(query(300), u"cancelled"_s); // left behind on the silent server
    // A server that takes the connection and never answers the login: the
    // reconnection fails, once by its timeout and once by a cancel.
    server.reset();
    TdsServerOptions mute;
    mute.silentLogin = true;
    mute.port = port;
    server.emplace(db.Path(), mute);
    QVERIFY2(server->IsRunning(), qPrintable(server->ErrorString()));
    QCOMPARE(query(300), u"cancelled"_s);
    const QString timedOut = query(-1);
    QVERIFY2(timedOut.contains(u"não respondeu ao login em 2 s"_s), qPrintable(timedOut));
    QVERIFY2(!timedOut.contains(TdsServerOptions().password), qPrintable(timedOut));
    // No server at all: refused at once.
    server.reset();
    const QString refused = query(-1);
    QVERIFY2(refused.contains(u"Não foi possível conectar via ODBC"_s), qPrintable(refused));
    QVERIFY2(!refused.contains(TdsServerOptions().password), qPrintable(refused));
    // The server back: the next query connects and answers.
    TdsServerOptions back;
    back.port = port;
    server.emplace(db.Path(), back);
    QVERIFY2(server->IsRunning(), qPrintable(server->ErrorString()));
    QCOMPARE(query(-1), company);
    QCOMPARE(query(-1), company);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
