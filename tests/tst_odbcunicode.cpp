// The ODBC backend as Windows builds it: Qt defines UNICODE there, which turns
// every ODBC call without a W or A suffix into its wide form. Built here from
// the backend's own sources with UNICODE defined, against unixODBC's wide API.

#ifndef UNICODE
#error "this test must be built with UNICODE defined"
#endif

#include "ComponentError.h"
#include "DemoDatabase.h"
#include "OdbcBackend.h"
#include "TdsTestServer.h"
#include "TsqlAdapter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstOdbcUnicode : public QObject
{
    Q_OBJECT

private slots:
    void sqlServerThroughFreeTds();
    void sqliteThroughItsDriver();

private:
    QTemporaryDir m_dir;
};

void TstOdbcUnicode::sqlServerThroughFreeTds()
{
    const QString path = m_dir.filePath(u"tds.sqlite"_s);
    DemoDatabase::Create(path, true);
    TdsTestServer server(path);
    if (!server.IsRunning())
        QFAIL(qPrintable(server.ErrorString()));

    try {
        OdbcBackend backend(server.OdbcConnectionString(), &TsqlAdapter::Translate);
        QCOMPARE(backend.DbmsName(), u"Microsoft SQL Server"_s);
        const QString sql = u"SELECT TOP(1) c.Descrição FROM dbo.[Cartões de Crédito] AS c WITH (NOLOCK) "
                            u"WHERE c.Código = 1"_s;
        const auto rs = backend.Query(sql);
        QVERIFY(!rs->Eof());
        QCOMPARE(rs->Columns(), QStringList{u"Descrição"_s});
        // SQL Server's dialect: the text reaches the server as written.
        QCOMPARE(server.Batches().constLast(), sql);
    } catch (const ComponentError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

void TstOdbcUnicode::sqliteThroughItsDriver()
{
    const QString extension = qEnvironmentVariable("GS_BINARY_DIR") + u"/sqlite_tsql.so"_s;
    QVERIFY2(QFileInfo::exists(extension), qPrintable(extension));
    const QString path = m_dir.filePath(u"odbc.sqlite"_s);
    DemoDatabase::Create(path, true);

    try {
        OdbcBackend backend(u"Driver=SQLite3;Database=%1;LoadExt=%2"_s.arg(path, extension), &TsqlAdapter::Translate);
        QVERIFY2(backend.DbmsName().contains(u"SQLite"_s), qPrintable(backend.DbmsName()));
        // SQLite's dialect: the T-SQL is translated, or SQLite rejects it.
        const auto rs = backend.Query(u"SELECT TOP(1) c.Plano_Conta FROM dbo.[Cartões de Crédito] AS c WITH (NOLOCK) "
                                      u"ORDER BY c.Plano_Conta"_s);
        QVERIFY(!rs->Eof());
    } catch (const ComponentError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

QTEST_GUILESS_MAIN(TstOdbcUnicode)
#include "tst_odbcunicode.moc"
