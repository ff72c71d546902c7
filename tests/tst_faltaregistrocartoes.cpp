#include "ComponentError.h"
#include "Currency.h"
#include "DateUtility.h"
#include "GerarScriptFaltaRegistroCartoes.h"
#include "TestDatabase.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString ConsultaPagamentos
    = u"SELECT tidmdpu.IDCaixa,tidmdpu.IDECF,tidmdpu.IDVenda,tidmdpu.T011_CCF,tidmdpu.T011_COO,tidmdpu.T011_ID,"
      "tidmdpu.T011_DataHoraMovimento,tidmdpu.T011_FormaDePagto,tidmdpu.T011_GNF,"
      "REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS "
      "T011_Historico,"
      "tidmdpu.T011_IsEstornado,tidmdpu.T011_Percentual,tidmdpu.T011_Valor,"
      "(SELECT TOP(1) mv.Funcionário FROM [Movimentações em Vendas] AS mv WITH (NOLOCK) WHERE mv.Código_Venda = "
      "tidmdpu.IDVenda) AS IDFuncionario "
      "FROM dbo.T008_Nfe_Solicitacoes AS tns WITH (NOLOCK) INNER JOIN dbo.NotasFiscais_Itens AS nfi WITH (NOLOCK) "
      "ON tns.T008_IDNF = nfi.Codigo_NF INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu WITH (NOLOCK) "
      "ON (tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') "
      "WHERE (tns.T008_Tipo IN (0,11))"_s;

// The card lookup for a key as it must appear inside the quotes.
QString ConsultaCartao(const QString& keyInSql)
{
    return u"SELECT c.Código AS Codigo, c.Plano_Conta FROM [Cartões de Crédito] AS c WITH (NOLOCK) "
           "WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = '%1')"_s.arg(keyInSql);
}

// One statement, values as they must appear in the script text.
QString Linha(const QString& cartao, const QString& venda, const QString& data, const QString& vencimento,
    const QString& plano, const QString& valor, const QString& funcionario, const QString& caixa)
{
    return u"INSERT INTO [Movimentações em Cartões de Crédito] ([Cartão],[Código_Venda],[Data_Compensado],"
           "[Data_Factory],[Data_Movimento],[Data_Vencimento],[Dias_Factory],[Factory],[Número_Cupom_Fiscal],"
           "[Plano_Conta],[Origem],[Remessa],[Valor],[Valor_Juros_Factory],[Valor_Líquido_Factory],[IsSelecionar],"
           "[Conta_Corrente],[Plano_Conta_Juros],[T006_ID],[Placa],[KM],[Motorista],[Media],[Carro],[Peso],"
           "[IsParcela],[IDGestao],[CodigoNSU],[CodigoAUT],[NumParcela],[IDFuncionario],[IsPDVChecked],"
           "[TaxaAplicada],[TaxaAdiantamento],[DataConciliacao],[IDCaixa]) "
           "VALUES(%1,%2,NULL,NULL,'%3','%4',NULL,NULL,'0','%5','VENDA','0','%6','0','0','0',NULL,NULL,NULL,NULL,"
           "'0',NULL,'0',NULL,NULL,'0',NULL,'0','0','1','%7','0','0','0',NULL,%8) "_s.arg(
               cartao, venda, data, vencimento, plano, valor, funcionario, caixa);
}

// The usual payment: 05/12/2026 14:30, 30.8767, register 3, employee 9.
QString LinhaPadrao(const QString& cartao, const QString& venda, const QString& plano)
{
    return Linha(
        cartao, venda, u"2026-12-05T14:30:00"_s, u"2026-12-06T14:30:00"_s, plano, u"30.8767"_s, u"9"_s, u"3"_s);
}

QString SqlLiteral(const QVariant& value)
{
    if (value.isNull())
        return u"NULL"_s;
    return u'\'' + value.toString().replace(u'\'', u"''"_s) + u'\'';
}

// A fiscal note with a request of the given type and one item of the sale.
QString Nota(int nota, int venda, int tipo = 0)
{
    return u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (%1, %3);"
           "INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (%1, %2);"_s.arg(nota)
               .arg(venda)
               .arg(tipo);
}

// A payment of the sale; the other arguments are SQLite literals.
QString Pagamento(int venda, const QString& historico, const QString& dataHora = u"'2026-12-05T14:30:00'"_s,
    const QString& valor = u"30.8767"_s, const QString& caixa = u"3"_s, const QString& forma = u"'Cartão'"_s)
{
    return u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados "
           "(IDCaixa, IDVenda, T011_DataHoraMovimento, T011_FormaDePagto, T011_Historico, T011_Valor) "
           "VALUES (%1, %2, %3, %4, %5, %6);"_s.arg(caixa, QString::number(venda), dataHora, forma, historico, valor);
}

QString Funcionario(int venda, const QString& funcionario = u"9"_s)
{
    return u"INSERT INTO [Movimentações em Vendas] (Código_Venda, Funcionário) VALUES (%1, %2);"_s.arg(
        QString::number(venda), funcionario);
}

QString Cartao(int codigo, const QString& descricao, const QString& plano)
{
    return u"INSERT INTO [Cartões de Crédito] VALUES (%1, %2, %3);"_s.arg(
        QString::number(codigo), SqlLiteral(descricao), SqlLiteral(plano));
}

QStringList Sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Runs the generator; a database failure fails the test with its message.
class TstFaltaRegistroCartoes : public QObject
{
    Q_OBJECT

private slots:
    void nothingToCorrect_data();
    void nothingToCorrect();
    void paymentQueryText();
    void oneFullLine();
    void datesAndAmount_data();
    void datesAndAmount();
    void cardLookup_data();
    void cardLookup();
    void leftOutPayments_data();
    void leftOutPayments();
    void fieldValues_data();
    void fieldValues();
    void paymentReturnedTwice();
    void memoryFollowsTheScript();
    void databaseFailureIsRaised();
    void scriptAppliesVerbatim();
};

void TstFaltaRegistroCartoes::nothingToCorrect_data()
{
    QTest::addColumn<QString>("fixture");
    // clang-format off
    // name                       fixture
    QTest::newRow("empty")     << QString();
    QTest::newRow("type 5")    << Nota(1, 100, 5) + Pagamento(100, u"'VISA'"_s);
    QTest::newRow("cash")      << Nota(1, 100) + Pagamento(100, u"'VISA'"_s, u"'2026-12-05T14:30:00'"_s, u"10"_s,
                                                             u"3"_s, u"'Dinheiro'"_s);
    QTest::newRow("no item")   << u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (1, 0);"_s
                                      + Pagamento(100, u"'VISA'"_s);
    // clang-format on
}

void TstFaltaRegistroCartoes::nothingToCorrect()
{
    QFETCH(QString, fixture);
    TestDatabase db;
    QVERIFY(db.Exec(Cartao(1, u"VISA"_s, u"1.1"_s) + fixture));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    QCOMPARE(script, QString());
    QCOMPARE(db.Queries(), QStringList {ConsultaPagamentos});
}

void TstFaltaRegistroCartoes::paymentQueryText()
{
    TestDatabase db;
    QVERIFY(db.Exec(Nota(1, 100) + Pagamento(100, u"'VISA'"_s) + Cartao(1, u"VISA"_s, u"1.1"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    QVERIFY(!db.Queries().isEmpty());
    GS_COMPARE_TEXT(db.Queries().first(), ConsultaPagamentos);
}

void TstFaltaRegistroCartoes::oneFullLine()
{
    TestDatabase db;
    QVERIFY(db.Exec(Nota(1, 100, 11) + Pagamento(100, u"'VISA'"_s, u"'2026-12-05T14:30:00'"_s, u"30.8767"_s, u"3"_s)
        + Funcionario(100, u"9"_s) + Cartao(7, u"VISA"_s, u"1.1.03.001"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    GS_COMPARE_TEXT(script,
        u"INSERT INTO [Movimentações em Cartões de Crédito] ([Cartão],[Código_Venda],[Data_Compensado],[Data_Factory],"
        "[Data_Movimento],[Data_Vencimento],[Dias_Factory],[Factory],[Número_Cupom_Fiscal],[Plano_Conta],[Origem],"
        "[Remessa],[Valor],[Valor_Juros_Factory],[Valor_Líquido_Factory],[IsSelecionar],[Conta_Corrente],"
        "[Plano_Conta_Juros],[T006_ID],[Placa],[KM],[Motorista],[Media],[Carro],[Peso],[IsParcela],[IDGestao],"
        "[CodigoNSU],[CodigoAUT],[NumParcela],[IDFuncionario],[IsPDVChecked],[TaxaAplicada],[TaxaAdiantamento],"
        "[DataConciliacao],[IDCaixa]) VALUES(7,100,NULL,NULL,'2026-12-05T14:30:00','2026-12-06T14:30:00',NULL,NULL,"
        "'0','1.1.03.001','VENDA','0','30.8767','0','0','0',NULL,NULL,NULL,NULL,'0',NULL,'0',NULL,NULL,'0',NULL,'0',"
        "'0','1','9','0','0','0',NULL,3) \r\n"_s);
}

void TstFaltaRegistroCartoes::datesAndAmount_data()
{
    QTest::addColumn<QString>("storedDate");
    QTest::addColumn<QString>("storedAmount");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("nextDay");
    QTest::addColumn<QString>("amount");

    // clang-format off
    // name                       stored date                     stored amount      date                            next day                        amount
    QTest::newRow("afternoon") << u"2026-12-05T14:30:00"_s     << u"30.8767"_s    << u"2026-12-05T14:30:00"_s     << u"2026-12-06T14:30:00"_s     << u"30.8767"_s;
    QTest::newRow("day first") << u"2026-03-04T08:00:00"_s     << u"10"_s         << u"2026-03-04T08:00:00"_s     << u"2026-03-05T08:00:00"_s     << u"10.00"_s;
    QTest::newRow("year end")  << u"2026-12-31T23:59:59.997"_s << u"0.1"_s        << u"2026-12-31T23:59:59.997"_s << u"2027-01-01T23:59:59.997"_s << u"0.10"_s;
    QTest::newRow("leap day")  << u"2028-02-28T10:15:30"_s     << u"1234567.89"_s << u"2028-02-28T10:15:30"_s     << u"2028-02-29T10:15:30"_s     << u"1234567.89"_s;
    QTest::newRow("midnight")  << u"2026-12-05T00:00:00"_s     << u"-5.5"_s       << u"2026-12-05T00:00:00"_s     << u"2026-12-06T00:00:00"_s     << u"-5.50"_s;
    // Local midnight of 04/11/2018 did not exist in São Paulo.
    QTest::newRow("local gap") << u"2018-11-03T00:00:00"_s     << u"0"_s          << u"2018-11-03T00:00:00"_s     << u"2018-11-04T00:00:00"_s     << u"0.00"_s;
    // clang-format on
}

void TstFaltaRegistroCartoes::datesAndAmount()
{
    QFETCH(QString, storedDate);
    QFETCH(QString, storedAmount);
    QFETCH(QString, date);
    QFETCH(QString, nextDay);
    QFETCH(QString, amount);
    TestDatabase db;
    QVERIFY(db.Exec(Nota(1, 100) + Pagamento(100, u"'VISA'"_s, SqlLiteral(storedDate), storedAmount) + Funcionario(100)
        + Cartao(7, u"VISA"_s, u"1.1"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    GS_COMPARE_TEXT(script, Linha(u"7"_s, u"100"_s, date, nextDay, u"1.1"_s, amount, u"9"_s, u"3"_s) + u"\r\n"_s);
}

void TstFaltaRegistroCartoes::cardLookup_data()
{
    QTest::addColumn<QVariant>("description");
    QTest::addColumn<QStringList>("cards"); // "code=description"; the card's Plano_Conta is "PC" + code
    QTest::addColumn<QStringList>("keysInSql"); // the lookups that must run, in order
    QTest::addColumn<int>("card"); // 0: left out

    const QString s50 = u"ABCDEFGHIJ"_s.repeated(5);
    const QString s60 = u"ABCDEFGHIJ"_s.repeated(6);

    // clang-format off
    // name                                 description                             cards                                          keys in SQL                                            card
    QTest::newRow("short, whole")        << QVariant(u"VISA"_s)                  << QStringList{u"1=VISA"_s}                    << QStringList{u"VISA"_s}                              << 1;
    QTest::newRow("exactly 50, whole")   << QVariant(s50)                        << QStringList{u"1="_s + s50}                  << QStringList{s50}                                    << 1;
    QTest::newRow("longer, cut to 50")   << QVariant(s60)                        << QStringList{u"1="_s + s50}                  << QStringList{s50}                                    << 1;
    QTest::newRow("first key hits")      << QVariant(u"VISA  [12]"_s)            << QStringList{u"1=VISA"_s, u"2=VISA  [12]"_s} << QStringList{u"VISA  [12]"_s}                        << 2;
    QTest::newRow("name before bracket") << QVariant(u"MASTERCARD  [12]"_s)      << QStringList{u"4=MASTERCARD"_s}              << QStringList{u"MASTERCARD  [12]"_s, u"MASTERCARD"_s} << 4;
    QTest::newRow("first bracket only")  << QVariant(u"ELO [1] [2]"_s)           << QStringList{u"4=ELO"_s}                     << QStringList{u"ELO [1] [2]"_s, u"ELO"_s}             << 4;
    QTest::newRow("no bracket, trimmed") << QVariant(u"  ELO  "_s)               << QStringList{u"4=ELO"_s}                     << QStringList{u"  ELO  "_s, u"ELO"_s}                 << 4;
    QTest::newRow("trimmed, then cut")   << QVariant(u"   "_s + s60 + u" [1]"_s) << QStringList{u"4="_s + s50}                  << QStringList{(u"   "_s + s60).left(50), s50}         << 4;
    QTest::newRow("bracket first")       << QVariant(u"[12] VISA"_s)             << QStringList{u"1=VISA"_s}                    << QStringList{u"[12] VISA"_s, QString()}              << 0;
    QTest::newRow("no card")             << QVariant(u"AMEX  [3]"_s)             << QStringList{u"1=VISA"_s}                    << QStringList{u"AMEX  [3]"_s, u"AMEX"_s}              << 0;
    QTest::newRow("null description")    << QVariant()                           << QStringList{u"1=VISA"_s}                    << QStringList{QString()}                              << 0;
    QTest::newRow("same description")    << QVariant(u"VISA"_s)                  << QStringList{u"3=VISA"_s, u"5=VISA"_s}       << QStringList{u"VISA"_s}                              << 3;
    QTest::newRow("case and accents")    << QVariant(u"visa credito"_s)          << QStringList{u"6=VISA CRÉDITO"_s}            << QStringList{u"visa credito"_s}                      << 6;
    QTest::newRow("KR-POS")              << QVariant(u"KR-POS VISA"_s)           << QStringList{u"1=KRPOS VISA"_s}              << QStringList{u"KRPOS VISA"_s}                        << 1;
    QTest::newRow("spaced dash")         << QVariant(u"VISA - DEBITO [9]"_s)     << QStringList{u"1=VISA DEBITO"_s}             << QStringList{u"VISA DEBITO [9]"_s, u"VISA DEBITO"_s} << 1;
    QTest::newRow("quote")               << QVariant(u"D'ÁVILA CARD"_s)          << QStringList{u"8=D'ÁVILA CARD"_s}            << QStringList{u"D''ÁVILA CARD"_s}                     << 8;
    QTest::newRow("quote, second key")   << QVariant(u"D'ÁVILA  [2]"_s)          << QStringList{u"8=D'ÁVILA"_s}                 << QStringList{u"D''ÁVILA  [2]"_s, u"D''ÁVILA"_s}      << 8;
    // clang-format on
}

void TstFaltaRegistroCartoes::cardLookup()
{
    QFETCH(QVariant, description);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, keysInSql);
    QFETCH(int, card);
    TestDatabase db;
    QString fixture = Nota(1, 100) + Pagamento(100, SqlLiteral(description)) + Funcionario(100);
    for (const QString& entry : std::as_const(cards)) {
        const qsizetype equals = entry.indexOf(u'=');
        fixture += Cartao(entry.left(equals).toInt(), entry.mid(equals + 1), u"PC"_s + entry.left(equals));
    }
    QVERIFY(db.Exec(fixture));

    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));

    QStringList expectedQueries {ConsultaPagamentos};
    for (const QString& key : std::as_const(keysInSql))
        expectedQueries << ConsultaCartao(key);
    GS_COMPARE_TEXT(db.Queries().join(u'\n'), expectedQueries.join(u'\n'));
    const QString code = QString::number(card);
    GS_COMPARE_TEXT(script, card == 0 ? QString() : LinhaPadrao(code, u"100"_s, u"PC"_s + code) + u"\r\n"_s);
}

void TstFaltaRegistroCartoes::leftOutPayments_data()
{
    QTest::addColumn<QString>("payment");

    // clang-format off
    // name                               payment of sale 200, between two good ones
    QTest::newRow("no card")           << Pagamento(200, u"'AMEX'"_s);
    QTest::newRow("null date")         << Pagamento(200, u"'VISA'"_s, u"NULL"_s);
    QTest::newRow("unreadable date")   << Pagamento(200, u"'VISA'"_s, u"'05/12/2026'"_s);
    QTest::newRow("impossible date")   << Pagamento(200, u"'VISA'"_s, u"'2026-02-30T10:00:00'"_s);
    QTest::newRow("null amount")       << Pagamento(200, u"'VISA'"_s, u"'2026-12-05T14:30:00'"_s, u"NULL"_s);
    QTest::newRow("unreadable amount") << Pagamento(200, u"'VISA'"_s, u"'2026-12-05T14:30:00'"_s, u"'30,87'"_s);
    QTest::newRow("no next day")       << Pagamento(200, u"'VISA'"_s, u"'9999-12-31T10:00:00'"_s);
    // clang-format on
}

void TstFaltaRegistroCartoes::leftOutPayments()
{
    QFETCH(QString, payment);
    TestDatabase db;
    QVERIFY(db.Exec(Nota(1, 100) + Nota(2, 200) + Nota(3, 300) + Funcionario(100) + Funcionario(200) + Funcionario(300)
        + Cartao(1, u"VISA"_s, u"PC1"_s) + Pagamento(100, u"'VISA'"_s) + payment + Pagamento(300, u"'VISA'"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    QVERIFY(script.endsWith(u"\r\n"_s));
    QCOMPARE(Sorted(ScriptLines(script)),
        (QStringList {LinhaPadrao(u"1"_s, u"100"_s, u"PC1"_s), LinhaPadrao(u"1"_s, u"300"_s, u"PC1"_s)}));
}

void TstFaltaRegistroCartoes::fieldValues_data()
{
    QTest::addColumn<QString>("employees"); // [Movimentações em Vendas] rows of sale 100
    QTest::addColumn<QString>("plan"); // Plano_Conta of the card, SQLite literal
    QTest::addColumn<QString>("caixa"); // IDCaixa, SQLite literal
    QTest::addColumn<QString>("planText");
    QTest::addColumn<QString>("employeeText");
    QTest::addColumn<QString>("caixaText");

    // clang-format off
    // name                         employees                                              plan             caixa           plan text      employee text    caixa text
    QTest::newRow("plain")       << Funcionario(100, u"9"_s)                            << u"'1.1'"_s    << u"3"_s       << u"1.1"_s    << u"9"_s        << u"3"_s;
    QTest::newRow("no sale row") << QString()                                           << u"'1.1'"_s    << u"3"_s       << u"1.1"_s    << QString()     << u"3"_s;
    QTest::newRow("first row")   << Funcionario(100, u"9"_s) + Funcionario(100, u"4"_s) << u"'1.1'"_s    << u"3"_s       << u"1.1"_s    << u"9"_s        << u"3"_s;
    QTest::newRow("nulls")       << Funcionario(100, u"NULL"_s)                         << u"NULL"_s     << u"NULL"_s    << QString()   << QString()     << u"NULL"_s;
    QTest::newRow("quotes")      << Funcionario(100, u"'O''BRIEN'"_s)                   << u"'1.1''A'"_s << u"'CX''1'"_s << u"1.1''A"_s << u"O''BRIEN"_s << u"'CX''1'"_s;
    // clang-format on
}

void TstFaltaRegistroCartoes::fieldValues()
{
    QFETCH(QString, employees);
    QFETCH(QString, plan);
    QFETCH(QString, caixa);
    QFETCH(QString, planText);
    QFETCH(QString, employeeText);
    QFETCH(QString, caixaText);
    TestDatabase db;
    QVERIFY(
        db.Exec(Nota(1, 100) + employees + Pagamento(100, u"'VISA'"_s, u"'2026-12-05T14:30:00'"_s, u"30.8767"_s, caixa)
            + u"INSERT INTO [Cartões de Crédito] VALUES (7, 'VISA', %1);"_s.arg(plan)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    GS_COMPARE_TEXT(script,
        Linha(u"7"_s, u"100"_s, u"2026-12-05T14:30:00"_s, u"2026-12-06T14:30:00"_s, planText, u"30.8767"_s,
            employeeText, caixaText)
            + u"\r\n"_s);
}

void TstFaltaRegistroCartoes::paymentReturnedTwice()
{
    TestDatabase db;
    // Two items of the same sale on the note: the payment comes back twice.
    QVERIFY(db.Exec(Nota(1, 100) + u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (1, 100);"_s
        + Pagamento(100, u"'VISA'"_s) + Funcionario(100) + Cartao(1, u"VISA"_s, u"PC1"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    const QString line = LinhaPadrao(u"1"_s, u"100"_s, u"PC1"_s) + u"\r\n"_s;
    GS_COMPARE_TEXT(script, line + line);
    QCOMPARE(db.Queries().size(), 3); // one lookup per returned row, no cache
}

// The script's memory follows the statements written, not the rows read:
// left-out rows must not hold any (committed memory, on Windows).
void TstFaltaRegistroCartoes::memoryFollowsTheScript()
{
    // One payment in four has its card; the others are left out.
    QString fixture = Cartao(1, u"VISA"_s, u"PC1"_s);
    for (int venda = 100; venda < 500; ++venda)
        fixture += Nota(venda, venda) + Funcionario(venda) + Pagamento(venda, venda % 4 ? u"'AMEX'"_s : u"'VISA'"_s);
    TestDatabase db;
    QVERIFY(db.Exec(fixture));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    QCOMPARE(ScriptLines(script).size(), 100);
    QVERIFY2(script.capacity() < 2 * script.size(),
        qPrintable(u"capacity %1 for a script of %2"_s.arg(script.capacity()).arg(script.size())));
}

void TstFaltaRegistroCartoes::databaseFailureIsRaised()
{
    TestDatabase db;
    QVERIFY(db.Exec(Nota(1, 100) + Pagamento(100, u"'VISA'"_s) + u"DROP TABLE [Cartões de Crédito];"_s));
    try {
        const QString script = GerarScriptFaltaRegistroCartoes(db.Session());
        QFAIL(qPrintable(u"no error; script: "_s + script));
    } catch (const ComponentError& error) {
        QVERIFY2(error.Message().contains(u"Cartões de Crédito"_s), qPrintable(error.Message()));
    }
}

void TstFaltaRegistroCartoes::scriptAppliesVerbatim()
{
    const QString hostilePlan = u"1.1'); DELETE FROM [Cartões de Crédito]; --"_s;
    const QString hostileEmployee = u"Zé'; DROP TABLE Empresa; --"_s;
    const QString hostileCard = u"VISA'; DELETE FROM Empresa; --"_s;
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO Empresa VALUES (1, 'Loja');"_s + Nota(1, 100) + Nota(2, 200, 11) + Nota(3, 300)
        + Funcionario(100) + Funcionario(200, SqlLiteral(hostileEmployee)) + Cartao(1, u"VISA"_s, hostilePlan)
        + Cartao(2, hostileCard, u"PC2"_s) + Pagamento(100, u"'VISA  [1]'"_s, u"'2026-12-05T14:30:00'"_s, u"30.8767"_s)
        + Pagamento(200, SqlLiteral(hostileCard), u"'2026-12-31T23:59:59.997'"_s, u"10"_s, u"NULL"_s)
        + Pagamento(300, u"'AMEX'"_s)));
    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));
    const QStringList statements = ScriptLines(script);
    QCOMPARE(statements.size(), 2);

    // T-SQL needs no ';' between statements, SQLite does: every line is one
    // whole statement, so the script is applied a line at a time.
    GS_TRY(ApplyScript(db.Session(), statements));
    std::unique_ptr<Recordset> rs;
    GS_TRY(
        rs = RunQuery(db.Session(),
            u"SELECT Cartão, Código_Venda, Data_Movimento, Data_Vencimento, Plano_Conta, Valor, IDFuncionario, IDCaixa,"
            " Origem, NumParcela FROM [Movimentações em Cartões de Crédito] ORDER BY Código_Venda"_s));

    QVERIFY(!rs->Eof());
    QCOMPARE((*rs)(u"Cartão"_s).toLongLong(), 1);
    QCOMPARE((*rs)(u"Código_Venda"_s).toLongLong(), 100);
    QCOMPARE((*rs)(u"Data_Movimento"_s).toDateTime(), DateUtility::MakeDateTime({2026, 12, 5}, {14, 30}));
    QCOMPARE((*rs)(u"Data_Vencimento"_s).toDateTime(), DateUtility::MakeDateTime({2026, 12, 6}, {14, 30}));
    QCOMPARE((*rs)(u"Plano_Conta"_s).toString(), hostilePlan);
    QCOMPARE(Currency::FromVariant((*rs)(u"Valor"_s)), Currency::FromTicks(308767));
    QCOMPARE((*rs)(u"IDFuncionario"_s).toLongLong(), 9);
    QCOMPARE((*rs)(u"IDCaixa"_s).toLongLong(), 3);
    QCOMPARE((*rs)(u"Origem"_s).toString(), u"VENDA"_s);
    QCOMPARE((*rs)(u"NumParcela"_s).toLongLong(), 1);
    rs->MoveNext();

    QVERIFY(!rs->Eof());
    QCOMPARE((*rs)(u"Cartão"_s).toLongLong(), 2);
    QCOMPARE((*rs)(u"Código_Venda"_s).toLongLong(), 200);
    QCOMPARE((*rs)(u"Data_Movimento"_s).toDateTime(), DateUtility::MakeDateTime({2026, 12, 31}, {23, 59, 59, 997}));
    QCOMPARE((*rs)(u"Data_Vencimento"_s).toDateTime(), DateUtility::MakeDateTime({2027, 1, 1}, {23, 59, 59, 997}));
    QCOMPARE((*rs)(u"Plano_Conta"_s).toString(), u"PC2"_s);
    QCOMPARE(Currency::FromVariant((*rs)(u"Valor"_s)), Currency::FromTicks(100000));
    QCOMPARE((*rs)(u"IDFuncionario"_s).toString(), hostileEmployee);
    QVERIFY((*rs)(u"IDCaixa"_s).isNull());
    rs->MoveNext();
    QVERIFY(rs->Eof());
    QCOMPARE(db.Scalar(u"SELECT count(*) FROM [Cartões de Crédito]"_s).toLongLong(), 2);
    QCOMPARE(db.Scalar(u"SELECT count(*) FROM Empresa"_s).toLongLong(), 1);
}

QTEST_GUILESS_MAIN(TstFaltaRegistroCartoes)
#include "tst_faltaregistrocartoes.moc"
