#include "ComponentError.h"
#include "DatabaseSession.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"

#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

class TestTdsServer : public QObject
{
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void sameRowsAsSqlite_data();
    void sameRowsAsSqlite();
    void batchOfTwoSelectsGivesTwoResultSets();
    void failingStatementCarriesDatabaseMessage_data();
    void failingStatementCarriesDatabaseMessage();
    void droppedConnectionFailsNextQuery();
};

void TestTdsServer::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    //                                 password         error part
    QTest::newRow("right password") << u"Teste#123"_s << QString();
    QTest::newRow("wrong password") << u"errada"_s    << u"Login failed for user 'sa'."_s;
}

void TestTdsServer::login()
{
    QFETCH(QString, password);
    QFETCH(QString, error);
    TestDatabase db;
    TdsTestServer server(db.Path());
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));

    DatabaseSession session;
    const QString connection = server.Connection().replace(u"PWD=Teste#123"_s, u"PWD="_s + password);
    const QString message = ErrorOf([&] { OpenSession(session, connection); });
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(session.IsOpen());
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!message.contains(password)); // the password is masked
        QVERIFY(!session.IsOpen());
    }
}

void TestTdsServer::sameRowsAsSqlite_data()
{
    QTest::addColumn<bool>("clientCharset");
    QTest::addColumn<QString>("sql");
    // Accented names and texts, money, date-times, bit and decimal columns.
    const QString cards = u"SELECT TOP(3) c.Código, c.Descrição AS Nome, c.Plano_Conta "
                          u"FROM dbo.[Cartões de Crédito] AS c WITH (NOLOCK) ORDER BY c.Código"_s;
    const QString notes = u"SELECT n.Codigo, n.DataHora_Movimento, n.ValorTotalDaNota, i.Descrição "
                          u"FROM NotasFiscais_Movimentos n LEFT JOIN NotasFiscais_Itens i ON i.Codigo_NF = n.Codigo "
                          u"ORDER BY n.Codigo"_s;
    const QString payments = u"SELECT * FROM T011_ImagemDosMeiosDePagtoUtilizados ORDER BY T011_ID"_s;
    //                                        client UTF-8  query
    QTest::newRow("cards, UTF-8")            << true         << cards;
    QTest::newRow("cards, driver's charset") << false        << cards;
    QTest::newRow("notes")                   << true         << notes;
    QTest::newRow("payments")                << true         << payments;
}

void TestTdsServer::sameRowsAsSqlite()
{
    QFETCH(bool, clientCharset);
    QFETCH(QString, sql);
    TestDatabase db(true);
    TdsTestServer server(db.Path());
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    DatabaseSession session;
    GS_TRY(OpenSession(session, server.Connection(clientCharset)));

    const QStringList expected = Table(*RunQuery(db.Session(), sql));
    QVERIFY(expected.size() > 1);
    const QStringList actual = Table(*RunQuery(session, sql));
    GS_COMPARE_TEXT(actual.join(u'\n'), expected.join(u'\n'));
    // The text went to the server unchanged.
    QCOMPARE(server.Batches().constLast(), sql);
}

void TestTdsServer::batchOfTwoSelectsGivesTwoResultSets()
{
    TestDatabase db(true);
    TdsTestServer server(db.Path());
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    DatabaseSession session;
    GS_TRY(OpenSession(session, server.Connection()));

    const QStringList statements{u"SELECT Nome FROM Empresa"_s,
                                 u"SELECT Código FROM [Cartões de Crédito] ORDER BY Código DESC"_s};
    std::vector<std::unique_ptr<Recordset>> results;
    GS_TRY(results = RunBatch(session, statements));
    QCOMPARE(results.size(), size_t(2));
    QCOMPARE(results[0]->Value(0).toString(), u"Supermercado Boa Vizinhança Ltda"_s);
    results[0]->MoveNext();
    QVERIFY(results[0]->Eof());
    QCOMPARE(results[1]->Value(0).toInt(), 5);
    // One batch on the wire.
    QCOMPARE(server.Batches().constLast(), statements.join(u"\n;\n"_s));
}

void TestTdsServer::failingStatementCarriesDatabaseMessage_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    const QString table = u"SELECT * FROM Inexistente"_s;
    const QString column = u"SELECT Nada FROM Empresa"_s;
    const QString syntax = u"SELECT FROM Empresa"_s;
    // clang-format off
    //                                           backend            statement  SQLite's message
    QTest::newRow("embedded: missing table")  << Backend::Embedded << table  << u"no such table: Inexistente"_s;
    QTest::newRow("embedded: missing column") << Backend::Embedded << column << u"no such column: Nada"_s;
    QTest::newRow("embedded: syntax")         << Backend::Embedded << syntax << u"near \"FROM\": syntax error"_s;
    QTest::newRow("odbc: missing table")      << Backend::Odbc     << table  << u"no such table: Inexistente"_s;
    QTest::newRow("odbc: missing column")     << Backend::Odbc     << column << u"no such column: Nada"_s;
    QTest::newRow("odbc: syntax")             << Backend::Odbc     << syntax << u"near \"FROM\": syntax error"_s;
    // clang-format on
}

void TestTdsServer::failingStatementCarriesDatabaseMessage()
{
    QFETCH(Backend, backend);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TestDatabase db;
    std::optional<TdsTestServer> server;
    DatabaseSession odbc;
    if (backend == Backend::Odbc) {
        server.emplace(db.Path());
        QVERIFY2(server->IsRunning(), qPrintable(server->ErrorString()));
        GS_TRY(OpenSession(odbc, server->Connection()));
    }
    DatabaseSession& session = backend == Backend::Odbc ? odbc : db.Session();

    const QString error = ErrorOf([&] { RunQuery(session, sql); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The session is still usable.
    QCOMPARE(RunQuery(session, u"SELECT 7 AS n"_s)->Value(0).toInt(), 7);
}

void TestTdsServer::droppedConnectionFailsNextQuery()
{
    TestDatabase db(true);
    const QString sql = u"SELECT Nome FROM Empresa"_s;
    // How many batches a connection and one query take, whatever the driver
    // sends on its own.
    qsizetype perQuery = 0;
    {
        TdsTestServer counting(db.Path());
        QVERIFY2(counting.IsRunning(), qPrintable(counting.ErrorString()));
        DatabaseSession session;
        GS_TRY(OpenSession(session, counting.Connection()));
        GS_TRY(RunQuery(session, sql));
        perQuery = counting.Batches().size();
    }

    TdsTestServer server(db.Path(), {.dropAfter = int(perQuery) + 1});
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));
    DatabaseSession session;
    GS_TRY(OpenSession(session, server.Connection()));
    QCOMPARE(RunQuery(session, sql)->Value(0).toString(), u"Supermercado Boa Vizinhança Ltda"_s);
    const QString error = ErrorOf([&] { RunQuery(session, sql); });
    QVERIFY2(!error.isEmpty(), "the query on a dropped connection succeeded");
    QCOMPARE(server.Batches().size(), perQuery + 1);
}

QTEST_GUILESS_MAIN(TestTdsServer)
#include "tst_tdsserver.moc"
