// The README's connection examples for Linux, exactly as printed: each
// settings block is written as database-session.ini and opened through the
// tool's own lookup, against the TDS test server as "servidor" (run by
// in_private_network.sh), on port 1433 and as the named instance SQLEXPRESS.

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "OdbcConnectionString.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString AttributeOf(const QString& connection, QStringView key)
{
    for (const auto& attribute : OdbcConnectionString::Parse(connection)) {
        if (attribute.hasValue && attribute.key.compare(key, Qt::CaseInsensitive) == 0)
            return attribute.value;
    }
    return {};
}

} // namespace

class TestReadme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linuxExamplesConnect_data();
    void linuxExamplesConnect();

private:
    QString m_dataSources; // the odbc.ini block
};

void TestReadme::initTestCase()
{
    // The tool's settings folder, under a configuration home of the test's own.
    QCoreApplication::setApplicationName(u"gerador-scripts"_s);
    const QStringList blocks = ReadmeBlocks(u"ini"_s);
    QVERIFY2(!blocks.isEmpty(), "no ```ini block in README.md");
    for (const QString& block : blocks) {
        if (block.contains(u"\n[Loja12]"_s))
            m_dataSources = block;
    }
    QVERIFY2(!m_dataSources.isEmpty(), "the README defines no data source Loja12");
}

void TestReadme::linuxExamplesConnect_data()
{
    QTest::addColumn<QString>("settings");
    int n = 0;
    for (const QString& block : ReadmeBlocks(u"ini"_s)) {
        const bool linux = block.contains(u"Driver=FreeTDS"_s) || block.contains(u"DSN="_s);
        if (block.contains(u"connection="_s) && linux && !block.contains(u"Windows"_s))
            QTest::newRow(qPrintable(u"example %1"_s.arg(++n))) << block;
    }
    QVERIFY(n >= 4);
}

void TestReadme::linuxExamplesConnect()
{
    QFETCH(QString, settings);
    // The server takes the credentials the example gives, and checks them
    // exactly as they arrive.
    static const QRegularExpression line(u"^connection=\"odbc:(.*)\"$"_s, QRegularExpression::MultilineOption);
    const QString connection = line.match(settings).captured(1);
    QVERIFY2(!connection.isEmpty(), qPrintable(settings));
    TdsServerOptions options;
    options.user = AttributeOf(connection, u"UID");
    options.password = AttributeOf(connection, u"PWD");
    options.port = 1433;
    options.instance = u"SQLEXPRESS"_s;

    TestDatabase db(true);
    TdsTestServer server(db.Path(), options);
    QVERIFY2(server.IsRunning(), qPrintable(server.ErrorString()));

    QTemporaryDir home;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", home.path());
    ScopedEnvironment noConnection("DATABASE_SESSION_CONNECTION", QString());
    ScopedEnvironment odbcIni("ODBCINI", home.filePath(u"odbc.ini"_s));
    QVERIFY(WriteFile(home.filePath(u"odbc.ini"_s), m_dataSources.toUtf8()));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY2(folder.startsWith(home.path()), qPrintable(folder));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(QDir(folder).filePath(u"database-session.ini"_s), settings.toUtf8()));

    DatabaseSession session;
    try {
        OpenSession(session);
        QCOMPARE(RunQuery(session, u"SELECT Nome FROM Empresa"_s)->Value(0).toString(),
                 u"Supermercado Boa Vizinhança Ltda"_s);
    } catch (const ComponentError& error) {
        QFAIL(qPrintable(error.Message()));
    }
    QVERIFY(session.Description().startsWith(u"odbc:"_s));
}

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
