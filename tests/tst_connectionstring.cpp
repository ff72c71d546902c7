#include "OdbcConnectionString.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstConnectionString : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void maskPassword_data();
    void maskPassword();
};

void TstConnectionString::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("attributes"); // "key=value" as read, "key" alone without '='

    // clang-format off
    // name                       text                                         attributes
    QTest::newRow("plain")     << u"Driver=X;Server=s,1433"_s               << QStringList{u"Driver=X"_s, u"Server=s,1433"_s};
    QTest::newRow("braced")    << u"Driver={SQL Server};PWD={a;b}"_s        << QStringList{u"Driver=SQL Server"_s, u"PWD=a;b"_s};
    QTest::newRow("escaped")   << u"PWD={ab}}c;d};UID=u"_s                  << QStringList{u"PWD=ab}c;d"_s, u"UID=u"_s};
    QTest::newRow("only }}")   << u"PWD={}}}}}"_s                           << QStringList{u"PWD=}}"_s};
    QTest::newRow("spaces")    << u" UID = u ; PWD = {x} ;"_s               << QStringList{u"UID=u"_s, u"PWD=x"_s};
    QTest::newRow("no value")  << u"Trusted;X=1"_s                          << QStringList{u"Trusted"_s, u"X=1"_s};
    QTest::newRow("open")      << u"PWD={abc;X=1"_s                         << QStringList{u"PWD=abc;X=1"_s};
    QTest::newRow("= in value") << u"A=b=c;D={e=f}"_s                       << QStringList{u"A=b=c"_s, u"D=e=f"_s};
    QTest::newRow("empty")     << QString()                                 << QStringList{};
    // clang-format on
}

void TstConnectionString::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, attributes);
    QStringList read;
    for (const auto& attribute : OdbcConnectionString::Parse(text))
        read << (attribute.hasValue ? attribute.key + u'=' + attribute.value : attribute.key);
    QCOMPARE(read, attributes);
}

void TstConnectionString::maskPassword_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("masked");

    // clang-format off
    // name                           connection                                          masked
    QTest::newRow("plain")         << u"UID=u;PWD=segredo;Server=s"_s                  << u"UID=u;PWD=***;Server=s"_s;
    QTest::newRow("braced ;")      << u"UID=u;PWD={s3;x};Server=s"_s                   << u"UID=u;PWD=***;Server=s"_s;
    QTest::newRow("braced }}")     << u"Driver=X;PWD={ab}}c;d};UID=u"_s                << u"Driver=X;PWD=***;UID=u"_s;
    QTest::newRow("braced }} end") << u"PWD={ab}}c}}}"_s                               << u"PWD=***"_s;
    QTest::newRow("Password")      << u"Password={ab}}c;d};UID=u"_s                    << u"Password=***;UID=u"_s;
    QTest::newRow("any case")      << u"pWd=segredo;pASSWORD={x}}y}"_s                 << u"pWd=***;pASSWORD=***"_s;
    QTest::newRow("spaces")        << u"UID=u;  PWD  =  {ab}}c;d} ;X=1"_s              << u"UID=u;  PWD  =***;X=1"_s;
    QTest::newRow("junk after }")  << u"PWD={ab}cd;X=1"_s                              << u"PWD=***;X=1"_s;
    QTest::newRow("unterminated")  << u"PWD={abc;X=1"_s                                << u"PWD=***"_s;
    QTest::newRow("empty")         << u"PWD=;X=1"_s                                    << u"PWD=***;X=1"_s;
    QTest::newRow("no password")   << u"Driver={SQL Server};Trusted_Connection=yes"_s << u"Driver={SQL Server};Trusted_Connection=yes"_s;
    QTest::newRow("other key")     << u"OLDPWD=x;PWDX=y"_s                             << u"OLDPWD=x;PWDX=y"_s;
    QTest::newRow("inside braces") << u"Driver={a;PWD=b}"_s                            << u"Driver={a;PWD=b}"_s;
    // clang-format on
}

void TstConnectionString::maskPassword()
{
    QFETCH(QString, connection);
    QFETCH(QString, masked);
    QCOMPARE(MaskPassword(connection), masked);
}

QTEST_GUILESS_MAIN(TstConnectionString)
#include "tst_connectionstring.moc"
