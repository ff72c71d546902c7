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
    void normalized_data();
    void normalized();
    void driverMessagesScrubbed();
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
    QTest::newRow("spaces")        << u"UID=u;  PWD  =  {ab}}c;d} ;Port=1"_s           << u"UID=u;  PWD  =***;Port=1"_s;
    QTest::newRow("junk after }")  << u"PWD={ab}cd;Port=1"_s                           << u"PWD=***;Port=1"_s;
    QTest::newRow("unterminated")  << u"PWD={abc;X=1"_s                                << u"PWD=***"_s;
    QTest::newRow("empty")         << u"PWD=;Port=1"_s                                 << u"PWD=***;Port=1"_s;
    QTest::newRow("no password")   << u"Driver={SQL Server};Trusted_Connection=yes"_s << u"Driver={SQL Server};Trusted_Connection=yes"_s;
    QTest::newRow("inside braces") << u"Driver={a;PWD=b}"_s                            << u"Driver=***"_s;
    QTest::newRow("braces run on") << u"Driver={FreeTDS;PWD=a}}b};Port=1"_s            << u"Driver=***;Port=1"_s;
    // Only the harmless keys' values are shown: a mistyped password key, or an
    // invisible character before it, is not known to be harmless.
    QTest::newRow("other key")     << u"OLDPWD=x;PWDX=y"_s                             << u"OLDPWD=***;PWDX=***"_s;
    QTest::newRow("PDW")           << u"UID=u;PDW=Zq9#Segredo;Server=s"_s              << u"UID=u;PDW=***;Server=s"_s;
    QTest::newRow("zero width")    << u"UID=u;\u200BPWD=Zq9#Segredo"_s                  << u"UID=u;***"_s;
    QTest::newRow("no =")          << u"UID=u;Zq9#Segredo;Port=1"_s                    << u"UID=u;***;Port=1"_s;
    QTest::newRow("harmless keys") << u"driver=FreeTDS;SERVER=s\\i;Port=1;Database=R;UID=u;TDS_Version=7.4;ClientCharset=UTF-8;Encrypt=no;TrustServerCertificate=yes;APP=x;Language=us_english;DSN=L"_s
                                   << u"driver=FreeTDS;SERVER=s\\i;Port=1;Database=R;UID=u;TDS_Version=7.4;ClientCharset=UTF-8;Encrypt=no;TrustServerCertificate=yes;APP=x;Language=us_english;DSN=L"_s;
    // A harmless key whose value is not well formed swallows what follows.
    QTest::newRow("driver unclosed") << u"Driver={FreeTDS;Server=s;PWD=Zq9#Segredo"_s  << u"Driver=***"_s;
    QTest::newRow("driver junk")   << u"Driver={FreeTDS}Zq9#Segredo;Port=1"_s          << u"Driver=***;Port=1"_s;
    // clang-format on
}

void TstConnectionString::maskPassword()
{
    QFETCH(QString, connection);
    QFETCH(QString, masked);
    QCOMPARE(MaskPassword(connection), masked);
}

void TstConnectionString::normalized_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized"); // empty: refused
    QTest::addColumn<QString>("problem");    // a part of the refusal

    const QString longPassword = u"Zq9#Segredo"_s + QString(65536, u'x');
    // clang-format off
    // name                          text                                                   normalized                                   refusal holds
    QTest::newRow("as written")    << u"Driver=FreeTDS;Server=s;PWD= a b "_s              << u"Driver=FreeTDS;Server=s;PWD= a b "_s     << QString();
    QTest::newRow("key spaces")    << u"Database =Retaguarda; Driver = FreeTDS ;UID=u"_s  << u"Database=Retaguarda;Driver=FreeTDS;UID=u"_s << QString();
    QTest::newRow("key case")      << u"DATABASE=R;driver={FreeTDS};pwd={a;b}"_s          << u"Database=R;Driver={FreeTDS};PWD={a;b}"_s << QString();
    QTest::newRow("empty parts")   << u";Driver=X;;Port=1;"_s                             << u"Driver=X;Port=1"_s                       << QString();
    QTest::newRow("unknown key")   << u" Foo Bar =1"_s                                    << u"Foo Bar=1"_s                             << QString();
    QTest::newRow("twice")         << u"Database=A;UID=u;database =B"_s                   << QString()                                  << u"a chave Database aparece mais de uma vez"_s;
    QTest::newRow("PWD twice")     << u"PWD=a;Password=b;pwd=c"_s                         << QString()                                  << u"a chave PWD aparece mais de uma vez"_s;
    QTest::newRow("no =")          << u"Driver=X;Zq9#Segredo"_s                           << QString()                                  << u"o 2º atributo não tem '='"_s;
    QTest::newRow("no key")        << u"Driver=X;=Zq9#Segredo"_s                          << QString()                                  << u"o 2º atributo tem '=' sem uma chave"_s;
    QTest::newRow("zero width")    << u"Driver=X;\u200BPWD=Zq9#Segredo"_s                  << QString()                                  << u"caractere invisível (U+200B)"_s;
    QTest::newRow("unclosed")      << u"Driver={FreeTDS;PWD=Zq9#Segredo"_s                << QString()                                  << u"o valor de Driver abre chaves '{' e não as fecha"_s;
    QTest::newRow("after brace")   << u"PWD={Zq9}#Segredo;UID=u"_s                        << QString()                                  << u"o valor de PWD tem texto depois de fechar as chaves"_s;
    QTest::newRow("limit")         << u"PWD="_s + QString(32763, u'x')                    << u"PWD="_s + QString(32763, u'x')           << QString();
    QTest::newRow("over limit")    << u"PWD="_s + QString(32764, u'x')                    << QString()                                  << u"a cadeia de conexão tem 32768 caracteres, e o ODBC aceita no máximo 32767"_s;
    QTest::newRow("70,000")        << u"Driver=X;PWD="_s + longPassword                   << QString()                                  << u"e o ODBC aceita no máximo 32767"_s;
    // clang-format on
}

// What reaches the driver: keys as the driver knows them, nothing it could
// read otherwise; a refusal names the attribute by key or place, never by
// its value.
void TstConnectionString::normalized()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QFETCH(QString, problem);
    QString error;
    QCOMPARE(OdbcConnectionString::Normalized(text, 32767, error), normalized);
    if (problem.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    QVERIFY2(error.contains(problem), qPrintable(error));
    QVERIFY2(!error.contains(u"Segredo"_s) && !error.contains(u"xxxx"_s), qPrintable(error));
}

// unixODBC names the driver it could not load as the string gave it: with an
// unclosed brace, that is the rest of the string, password included.
void TstConnectionString::driverMessagesScrubbed()
{
    const QString connection = u"Driver={FreeTDS;Server=s;UID=u;PWD=Zq9#Segredo;PDW={x}}y};\u200BPWD=Outra#Senha"_s;
    const QString message = u"[01000] [unixODBC][Driver Manager]Can't open lib 'FreeTDS;Server=s;UID=u;"_s
                            u"PWD=Zq9#Segredo;PDW={x}}y};\u200BPWD=Outra#Senha' : file not found"_s;
    const QString scrubbed = OdbcConnectionString::Scrubbed(message, connection);
    QVERIFY2(!scrubbed.contains(u"Segredo"_s) && !scrubbed.contains(u"Senha"_s), qPrintable(scrubbed));
    QVERIFY2(scrubbed.startsWith(u"[01000] [unixODBC][Driver Manager]Can't open lib '"_s), qPrintable(scrubbed));

    // A well-formed string: the harmless values stay, the others go.
    const QString plain = u"Driver=FreeTSD;Server=s;PDW=Zq9#Segredo"_s;
    QCOMPARE(OdbcConnectionString::Scrubbed(u"Can't open lib 'FreeTSD', PDW Zq9#Segredo"_s, plain),
             u"Can't open lib 'FreeTSD', PDW ***"_s);
}

QTEST_GUILESS_MAIN(TstConnectionString)
#include "tst_connectionstring.moc"
