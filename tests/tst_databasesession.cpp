#include "ComponentError.h"
#include "ConnectionFile.h"
#include "DatabaseSession.h"
#include "DateUtility.h"
#include "DemoDatabase.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDatabaseSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void columnsByNameOrAliasIgnoringCase_data();
    void columnsByNameOrAliasIgnoringCase();
    void unknownColumnFailsClearly();
    void firstOfTwoEqualNamesWins();
    void valuesAreTyped();
    void innerQueryWhileOuterIsOnItsRow();
    void tsqlIsTranslated();
    void connectionOrder();
    void settingsFileNotUnderstoodFails_data();
    void settingsFileNotUnderstoodFails();
    void settingsFileAsEditorsWriteIt_data();
    void settingsFileAsEditorsWriteIt();
    void demoDatabaseIsBuiltAndRebuilt();
    void demoDatabaseUnderAnAccentedFolder();
    void unreachableDatabasesFailAtOpen_data();
    void unreachableDatabasesFailAtOpen();
    void passwordNeverInMessage();
    void odbcPathThroughSqliteDriver();
};

void TestDatabaseSession::columnsByNameOrAliasIgnoringCase_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    //                          column asked        value
    QTest::newRow("name")    << u"Descrição"_s   << u"VISA CRÉDITO"_s;
    QTest::newRow("case")    << u"DESCRIÇÃO"_s   << u"VISA CRÉDITO"_s;
    QTest::newRow("alias")   << u"codigo"_s      << u"7"_s;
    QTest::newRow("dotted")  << u"Plano_Conta"_s << u"1.1.03.001"_s;
}

void TestDatabaseSession::columnsByNameOrAliasIgnoringCase()
{
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO [Cartões de Crédito] VALUES (7, 'VISA CRÉDITO', '1.1.03.001')"_s));
    auto rs = RunQuery(db.Session(), u"SELECT c.Código AS Codigo, c.Descrição, c.Plano_Conta FROM [Cartões de Crédito] AS c"_s);
    QVERIFY(!rs->Eof());
    QCOMPARE((*rs)(asked).toString(), expected);
    rs->MoveNext();
    QVERIFY(rs->Eof());
}

void TestDatabaseSession::unknownColumnFailsClearly()
{
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO Empresa VALUES (1, 'Loja')"_s));
    auto rs = RunQuery(db.Session(), u"SELECT IDEmpresa FROM Empresa"_s);
    const QString message = ErrorOf([&] { (*rs)(u"Nome"_s); });
    QVERIFY2(message.contains(u"Nome"_s) && message.contains(u"IDEmpresa"_s), qPrintable(message));

    rs->MoveNext();
    QVERIFY(rs->Eof());
    QVERIFY(!ErrorOf([&] { (*rs)(u"IDEmpresa"_s); }).isEmpty());
    QVERIFY(!ErrorOf([&] { rs->MoveNext(); }).isEmpty());
}

void TestDatabaseSession::firstOfTwoEqualNamesWins()
{
    TestDatabase db;
    auto rs = RunQuery(db.Session(), u"SELECT 1 AS Codigo, 2 AS CODIGO"_s);
    QCOMPARE((*rs)(u"codigo"_s).toInt(), 1);
    QCOMPARE((*rs)(u"CODIGO"_s).toInt(), 2); // the exact spelling is found first
}

void TestDatabaseSession::valuesAreTyped()
{
    TestDatabase db;
    // Midnight of 4 November 2018 does not exist in local time in São Paulo;
    // it must still come back whole.
    QVERIFY(db.Exec(u"INSERT INTO NotasFiscais_Movimentos VALUES "
                    "(1, 1, 10, '2018-11-04T00:00:00', 1234567.89),"
                    "(2, 1, 11, '2026-02-28T23:59:59.5', 10),"
                    "(3, NULL, NULL, NULL, NULL),"
                    "(4, 1, 12, 'ontem', '12.5')"_s));
    auto rs = RunQuery(db.Session(), u"SELECT * FROM NotasFiscais_Movimentos ORDER BY Codigo"_s);

    QDateTime when = (*rs)(u"DataHora_Movimento"_s).toDateTime();
    QVERIFY(when.isValid());
    QCOMPARE(when.timeSpec(), Qt::UTC);
    QCOMPARE(DateUtility::DateText(when), u"04/11/2018"_s);
    QCOMPARE((*rs)(u"ValorTotalDaNota"_s).metaType().id(), QMetaType::Double);
    QCOMPARE((*rs)(u"ValorTotalDaNota"_s).toDouble(), 1234567.89);

    rs->MoveNext();
    when = (*rs)(u"DataHora_Movimento"_s).toDateTime();
    QCOMPARE(when, DateUtility::MakeDateTime(QDate(2026, 2, 28), QTime(23, 59, 59, 500)));
    QCOMPARE((*rs)(u"ValorTotalDaNota"_s).toLongLong(), 10);

    rs->MoveNext();
    QVERIFY((*rs)(u"DataHora_Movimento"_s).isNull());
    QVERIFY((*rs)(u"ValorTotalDaNota"_s).isNull());
    QVERIFY((*rs)(u"Codigo_Modelo"_s).isNull());

    // Text that is not a date stays text, so callers can tell it is unreadable.
    rs->MoveNext();
    QCOMPARE((*rs)(u"DataHora_Movimento"_s).metaType().id(), QMetaType::QString);
}

void TestDatabaseSession::innerQueryWhileOuterIsOnItsRow()
{
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO Empresa VALUES (1, 'A'), (2, 'B'), (3, 'C')"_s));
    auto outer = RunQuery(db.Session(), u"SELECT IDEmpresa FROM Empresa ORDER BY IDEmpresa"_s);
    QStringList seen;
    while (!outer->Eof()) {
        auto inner = RunQuery(db.Session(), u"SELECT Nome FROM Empresa WHERE IDEmpresa = '%1'"_s.arg(
                                           (*outer)(u"IDEmpresa"_s).toString()));
        seen.append((*inner)(u"Nome"_s).toString());
        outer->MoveNext();
    }
    QCOMPARE(seen, QStringList({u"A"_s, u"B"_s, u"C"_s}));
}

void TestDatabaseSession::tsqlIsTranslated()
{
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA CRÉDITO', 'x'), (2, 'ELO', 'y')"_s));
    auto rs = RunQuery(db.Session(), u"SELECT TOP(1) c.Código AS Codigo FROM dbo.[Cartões de Crédito] AS c WITH (NOLOCK) "
                                u"WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = N'visa credito')"_s);
    QVERIFY(!rs->Eof());
    QCOMPARE((*rs)(u"Codigo"_s).toInt(), 1);
    QCOMPARE(db.Queries().size(), 1);
}

void TestDatabaseSession::connectionOrder()
{
    TestDatabase fromEnv;
    TestDatabase fromIni;
    QVERIFY(fromEnv.Exec(u"INSERT INTO Empresa VALUES (1, 'ambiente')"_s));
    QVERIFY(fromIni.Exec(u"INSERT INTO Empresa VALUES (1, 'ini')"_s));

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir().mkpath(configDir));
    const QString ini = QDir(configDir).filePath(u"database-session.ini"_s);
    auto removeIni = qScopeGuard([&] { QFile::remove(ini); });
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(u"connection"_s, fromIni.Path()); // a bare path means sqlite:
    }

    const auto nameSeen = [] {
        DatabaseSession session;
        OpenSession(session);
        return (*RunQuery(session, u"SELECT Nome FROM Empresa"_s))(u"Nome"_s).toString();
    };
    {
        ScopedEnvironment env("DATABASE_SESSION_CONNECTION", fromEnv.Connection());
        QCOMPARE(nameSeen(), u"ambiente"_s);
    }
    ScopedEnvironment noEnv("DATABASE_SESSION_CONNECTION", QString());
    QCOMPARE(nameSeen(), u"ini"_s);
}

void TestDatabaseSession::settingsFileNotUnderstoodFails_data()
{
    QTest::addColumn<QByteArray>("content"); // FILE: a database that exists
    QTest::addColumn<QString>("expectedInMessage");
    const auto utf16 = [](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder.encode(u"connection=\"sqlite:FILE\"\r\nquery-timeout=20\r\n"_s));
    };
    const QByteArray utf16le = utf16(QStringConverter::Utf16LE);
    const QByteArray utf16be = utf16(QStringConverter::Utf16BE);
    // clang-format off
    //                              file content                                                   message holds
    QTest::newRow("other case")  << QByteArray("Connection=\"sqlite:FILE\"\n")                     << u"connection=\"odbc:"_s;
    QTest::newRow("in a section") << QByteArray("[geral]\nconnection=\"sqlite:FILE\"\n")           << u"fora de qualquer seção"_s;
    QTest::newRow("empty value") << QByteArray("connection=\"\"\n")                                << u"connection=\"odbc:"_s;
    QTest::newRow("comment only") << QByteArray("; connection=\"sqlite:FILE\"\n")                  << u"connection=\"odbc:"_s;
    QTest::newRow("unquoted ;")  << QByteArray("connection=odbc:Driver=SQLite3;Database=FILE\n")     << u"entre aspas"_s;
    QTest::newRow("unquoted ,")  << QByteArray("connection=odbc:Driver={SQL Server};Server=a,1433\n") << u"entre aspas"_s;
    // Notepad's "ANSI": the accented password would log in garbled.
    QTest::newRow("Windows-1252") << QByteArray("connection=\"odbc:Driver=FreeTDS;UID=u;PWD=se\xe7redo\"\r\n")  << u"não está em UTF-8"_s;
    QTest::newRow("UTF-16, no mark") << QByteArray("c\0o\0n\0n\0=\0\"\0x\0\"\0", 16)                            << u"não está em UTF-8"_s;
    QTest::newRow("curly quotes") << QByteArray("connection=\xe2\x80\x9csqlite:FILE\xe2\x80\x9d\n")            << u"aspas retas"_s;
    QTest::newRow("quote unclosed") << QByteArray("connection=\"sqlite:FILE\n")                                  << u"não as fecha"_s;
    QTest::newRow("timeout zero") << QByteArray("connection=\"sqlite:FILE\"\nquery-timeout=0\n")                << u"de 1 a 86400"_s;
    QTest::newRow("timeout text") << QByteArray("connection=\"sqlite:FILE\"\nlogin-timeout=15s\n")              << u"de 1 a 86400"_s;
    QTest::newRow("timeout case") << QByteArray("connection=\"sqlite:FILE\"\nQuery-Timeout=20\n")               << u"query-timeout, em minúsculas"_s;
    // A key mistyped would be passed over, and its setting lost.
    QTest::newRow("unknown key")  << QByteArray("connection=\"sqlite:FILE\"\nlogin_timeout=3\n")                << u"a chave \"login_timeout\" (linha 2) não é conhecida; as chaves são connection, login-timeout, query-timeout"_s;
    QTest::newRow("unknown key in a section") << QByteArray("connection=\"sqlite:FILE\"\n[Loja]\ntimeout=3\n")  << u"a chave \"timeout\" (linha 3) não é conhecida"_s;
    QTest::newRow("no =")         << QByteArray("connection=\"sqlite:FILE\"\nZq9#Segredo\n")                  << u"a linha 2 não é um comentário, uma seção nem chave=valor"_s;
    // UTF-16 cut short or damaged is refused like invalid UTF-8.
    QTest::newRow("UTF-16 LE, odd bytes") << utf16le.left(utf16le.size() - 1)                                     << u"UTF-16 (\"Unicode\") inválido"_s;
    QTest::newRow("UTF-16 LE, lone surrogate") << QByteArray(utf16le).insert(utf16le.size() - 4, "\x00\xD8", 2)   << u"UTF-16 (\"Unicode\") inválido"_s;
    QTest::newRow("UTF-16 BE, lone low surrogate") << QByteArray(utf16be).insert(utf16be.size() - 4, "\xDC\x00", 2) << u"UTF-16 (\"Unicode\") inválido"_s;
    // clang-format on
}

// A settings file that is there but not understood must never fall back to the
// demo database: a script written from the demo would be pasted into production.
void TestDatabaseSession::settingsFileNotUnderstoodFails()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expectedInMessage);
    TestDatabase target;
    ScopedEnvironment noEnv("DATABASE_SESSION_CONNECTION", QString());
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir().mkpath(configDir));
    const QString ini = QDir(configDir).filePath(u"database-session.ini"_s);
    auto removeIni = qScopeGuard([&] { QFile::remove(ini); });
    {
        QFile file(ini);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
        file.write(content.replace("FILE", target.Path().toUtf8()));
    }

    DatabaseSession session;
    const QString message = ErrorOf([&] { OpenSession(session); });
    QVERIFY2(message.contains(ini), qPrintable(message));
    QVERIFY2(message.contains(expectedInMessage), qPrintable(message));
    QVERIFY2(!message.contains(u"Segredo"_s), qPrintable(message));
    QVERIFY(!session.IsOpen());
    QVERIFY2(!ErrorOf([] { DatabaseSession::ConfiguredConnection(); }).isEmpty(), "the lookup itself fails");
}

void TestDatabaseSession::settingsFileAsEditorsWriteIt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("loginTimeout");
    QTest::addColumn<int>("queryTimeout");

    const QString text = u"connection=\"odbc:Driver={ODBC Driver 18 for SQL Server};Server=SERVIDOR\\SQLEXPRESS;"
                         u"UID=suporte;PWD=ação\"\r\nlogin-timeout=5\r\n"_s;
    const QString expected = u"odbc:Driver={ODBC Driver 18 for SQL Server};Server=SERVIDOR\\SQLEXPRESS;UID=suporte;"
                             u"PWD=ação"_s;
    const auto encoded = [&text](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder.encode(text));
    };
    // clang-format off
    //                                    file                                                                  connection                                 login query
    QTest::newRow("UTF-8, CR LF")      << text.toUtf8()                                                          << expected                                 << 5 << 30;
    QTest::newRow("UTF-8 with mark")   << encoded(QStringConverter::Utf8)                                        << expected                                 << 5 << 30;
    QTest::newRow("UTF-16 LE")         << encoded(QStringConverter::Utf16LE)                                     << expected                                 << 5 << 30;
    QTest::newRow("UTF-16 BE")         << encoded(QStringConverter::Utf16BE)                                     << expected                                 << 5 << 30;
    QTest::newRow("doubled backslash") << QByteArray("connection=\"odbc:Server=SERVIDOR\\\\SQLEXPRESS\"\n")        << u"odbc:Server=SERVIDOR\\SQLEXPRESS"_s     << 15 << 30;
    QTest::newRow("[General], comments") << QByteArray("; a loja 12\n[General]\n# consulta\nquery-timeout = 90\nconnection = \"sqlite:/x\"\n") << u"sqlite:/x"_s << 15 << 90;
    QTest::newRow("unquoted path")     << QByteArray("connection=C:\\Dados\\loja.sqlite\n")                        << u"C:\\Dados\\loja.sqlite"_s                << 15 << 30;
    // clang-format on
}

// The file as Notepad and other Windows editors save it: each encoding,
// line ends, and the named instance written with one backslash.
void TestDatabaseSession::settingsFileAsEditorsWriteIt()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, connection);
    QFETCH(int, loginTimeout);
    QFETCH(int, queryTimeout);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"database-session.ini"_s);
    QVERIFY(WriteFile(path, content));
    try {
        const SessionSettings settings = ConnectionFile::Read(path);
        QCOMPARE(settings.connection, connection);
        QCOMPARE(settings.timeouts.login, loginTimeout);
        QCOMPARE(settings.timeouts.query, queryTimeout);
    } catch (const ComponentError& error) {
        QFAIL(qPrintable(error.Message()));
    }
}

void TestDatabaseSession::demoDatabaseIsBuiltAndRebuilt()
{
    ScopedEnvironment noEnv("DATABASE_SESSION_CONNECTION", QString());
    const QString path = DemoDatabase::Ensure();
    auto cleanup = qScopeGuard([&] { QFile::remove(path); });
    QFile::remove(path);

    DatabaseSession session;
    OpenSession(session);
    QVERIFY(QFileInfo::exists(path));
    auto rs = RunQuery(session, u"SELECT COUNT(*) AS n FROM T009_Nfe_Retornos"_s);
    QVERIFY((*rs)(u"n"_s).toInt() > 0);
    session.Close();

    QVERIFY(QFile::remove(path));
    DatabaseSession again;
    OpenSession(again);
    QVERIFY(QFileInfo::exists(path));
}

void TestDatabaseSession::demoDatabaseUnderAnAccentedFolder()
{
    // A Windows profile such as C:\Users\João: SQLite must be given the
    // folder's name in UTF-8, whatever the local 8-bit encoding.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"João Ação Ünïcødé"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(u"demo.sqlite"_s);
    GS_TRY(DemoDatabase::Create(path, true));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"demo.sqlite"_s});

    DatabaseSession session;
    OpenSession(session, u"sqlite:"_s + path);
    auto rs = RunQuery(session, u"SELECT COUNT(*) AS n FROM T009_Nfe_Retornos"_s);
    QVERIFY((*rs)(u"n"_s).toInt() > 0);
}

void TestDatabaseSession::unreachableDatabasesFailAtOpen_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QString>("expectedInMessage");
    //                             connection                  file content (written to FILE)    message holds
    QTest::newRow("missing file") << u"sqlite:FILE.nao-existe"_s << QByteArray()                 << u"não encontrado"_s;
    QTest::newRow("corrupt file") << u"FILE"_s                  << QByteArray(4096, 'x')          << u"not a database"_s;
    QTest::newRow("no driver")    << u"odbc:Driver={Driver Que Nao Existe};Server=127.0.0.1,1"_s << QByteArray() << u"ODBC"_s;
    // A connection string without its prefix, or with a mistyped one, is
    // not a file name to report whole.
    QTest::newRow("no prefix")    << u"Driver=FreeTDS;Server=s;UID=u;PWD=Zq9#Segredo"_s   << QByteArray()  << u"mas não começa com odbc:. Escreva odbc: na frente dela"_s;
    QTest::newRow("no prefix, one pair") << u" pwd = Zq9#Segredo"_s                       << QByteArray()  << u"não começa com odbc:"_s;
    QTest::newRow("odbc;")        << u"odbc;Driver=FreeTDS;PWD=Zq9#Segredo"_s             << QByteArray()  << u"não começa com odbc:"_s;
    QTest::newRow("obdc:")        << u"obdc:Driver=FreeTDS;PWD=Zq9#Segredo"_s             << QByteArray()  << u"A conexão começa com \"obdc:\", que não é um prefixo conhecido: escreva odbc: na frente de uma cadeia de conexão ODBC (odbc:Driver=...;Server=...) ou sqlite: na frente do caminho de um arquivo SQLite."_s;
    // Paths stay paths: a drive letter, '=' and ';' in a file name.
    QTest::newRow("drive letter") << u"C:\\nao\\existe.sqlite"_s                        << QByteArray()  << u"não encontrado"_s;
    QTest::newRow("= in a path")  << u"FILE;a=b"_s                                        << QByteArray()  << u"não encontrado"_s;
}

void TestDatabaseSession::unreachableDatabasesFailAtOpen()
{
    QFETCH(QString, connection);
    QFETCH(QByteArray, fileContent);
    QFETCH(QString, expectedInMessage);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"banco.sqlite"_s);
    if (!fileContent.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(fileContent);
    }
    connection.replace(u"FILE"_s, file);
    DatabaseSession session;
    const QString message = ErrorOf([&] { OpenSession(session, connection); });
    QVERIFY2(message.contains(expectedInMessage), qPrintable(message));
    QVERIFY2(!message.contains(u"Segredo"_s), qPrintable(message));
    QVERIFY(!session.IsOpen());
}

void TestDatabaseSession::passwordNeverInMessage()
{
    DatabaseSession session;
    const QString message = ErrorOf([&] {
        OpenSession(session, u"odbc:Driver={Driver Que Nao Existe};Server=127.0.0.1,1;UID=sa;PWD={s3gr3d0;x}"_s);
    });
    QVERIFY(!message.isEmpty());
    QVERIFY2(!message.contains(u"s3gr3d0"_s), qPrintable(message));
}

void TestDatabaseSession::odbcPathThroughSqliteDriver()
{
#ifdef Q_OS_WIN
    QSKIP("the SQLite ODBC driver here is a Linux library (libsqliteodbc)");
#endif
    const QString extension = qEnvironmentVariable("GS_BINARY_DIR") + u"/sqlite_tsql.so"_s;
    // make test builds the module and installs the driver (libsqliteodbc):
    // either missing is a failure.
    QVERIFY2(QFileInfo::exists(extension),
        qPrintable(u"the SQLite extension module (target sqlite_tsql) is not built: "_s + extension));
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA CRÉDITO', '1.1.03.001'), (2, 'ELO', 'y');"
                    "INSERT INTO Empresa VALUES (1, 'Loja')"_s));

    DatabaseSession session;
    const QString opened = ErrorOf(
        [&] { OpenSession(session, u"odbc:Driver=SQLite3;Database=%1;LoadExt=%2"_s.arg(db.Path(), extension)); });
    QVERIFY2(opened.isEmpty(),
        qPrintable(u"the SQLite ODBC driver (Debian package libsqliteodbc) is unavailable: "_s + opened));
    // Through the real ODBC stack the T-SQL is still translated, because the
    // driver reports SQLite as its DBMS; the collation comes from the module.
    // (The driver garbles non-ASCII column names, so only ASCII ones are read.)
    auto rs = RunQuery(session, u"SELECT TOP(1) c.Plano_Conta FROM dbo.[Cartões de Crédito] AS c WITH (NOLOCK) "
                           u"WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = 'visa credito')"_s);
    QVERIFY(!rs->Eof());
    QCOMPARE((*rs)(u"Plano_Conta"_s).toString(), u"1.1.03.001"_s);
    auto empresas = RunQuery(session, u"SELECT IDEmpresa, Nome FROM Empresa WITH (NOLOCK)"_s);
    QCOMPARE((*empresas)(u"Nome"_s).toString(), u"Loja"_s);

    // A reader that builds local-time values (as Qt's QODBC does) loses
    // midnight of 4 November 2018, which does not
    // exist in São Paulo and would turn invalid. The fields must survive.
    QVERIFY(db.Exec(u"INSERT INTO NotasFiscais_Movimentos VALUES (1, 1, 10, '2018-11-04T00:00:00', 10),"
                    "(2, 1, 11, '2018-11-04T00:30:15', 10)"_s));
    auto notas = RunQuery(session, u"SELECT Codigo, DataHora_Movimento FROM NotasFiscais_Movimentos ORDER BY Codigo"_s);
    QCOMPARE(DateUtility::DateText((*notas)(u"DataHora_Movimento"_s).toDateTime()), u"04/11/2018"_s);
    notas->MoveNext();
    QCOMPARE(DateUtility::DateText((*notas)(u"DataHora_Movimento"_s).toDateTime()), u"04/11/2018 00:30:15"_s);
}

QTEST_GUILESS_MAIN(TestDatabaseSession)
#include "tst_databasesession.moc"
