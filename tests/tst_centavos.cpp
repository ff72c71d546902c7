#include "ComponentError.h"
#include "Currency.h"
#include "GerarScriptCentavos.h"
#include "TestDatabase.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixture builders, in SQLite's dialect. `sale` and `total` are SQL literals,
// so a test can pass NULL, a quoted text or a number.

// One request for note `note`, the note with its total, and one item row of
// the note that belongs to `sale`.
QString Request(int note, const QString& sale, const QString& total)
{
    return u"INSERT INTO NotasFiscais_Movimentos (Codigo, ValorTotalDaNota) VALUES (%1, %3);"
           "INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (%1, 1);"
           "INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda, Valor) VALUES (%1, %2, 1);"_s.arg(note)
               .arg(sale, total);
}

QString Payment(const QString& sale, const QString& value, const QString& kind = u"Cartão"_s)
{
    return u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor) "
           "VALUES (%1, '%3', %2);"_s.arg(sale, value, kind);
}

QString Movements(const QString& sale, const QList<int>& codes)
{
    QString sql;
    for (const int code : codes) {
        sql += u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor) "
               "VALUES (%1, %2, 0);"_s.arg(code)
                   .arg(sale);
    }
    return sql;
}

// A sale paid by one card payment of the note total, with its movements.
QString CardSale(int note, const QString& sale, const QString& total, const QList<int>& codes)
{
    return Request(note, sale, total) + Payment(sale, total) + Movements(sale, codes);
}

// Inserts `count` rows into a table through a counter from 1 to count;
// `select` reads the counter as i.
QString Repeat(int count, const QString& insertInto, const QString& select)
{
    return u"%2 WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) %3 FROM k;"_s.arg(count)
        .arg(insertInto, select);
}

QString Update(const QString& part, const QString& code, const QString& sale)
{
    return u"UPDATE [Movimentações em Cartões de Crédito] SET Valor = '%1' WHERE (Código = '%2') AND (Código_Venda = '%3') \r\n"_s
        .arg(part, code, sale);
}

QStringList MovementValues(TestDatabase& db, const QString& sale)
{
    const auto rs = RunQuery(db.Session(),
        u"SELECT Valor FROM [Movimentações em Cartões de Crédito] WHERE Código_Venda = "_s + sale
            + u" ORDER BY Código"_s);
    QStringList values;
    for (; !rs->Eof(); rs->MoveNext())
        values << Currency::FromVariant(rs->Value(0)).ToString();
    return values;
}

} // namespace

class TstCentavos : public QObject
{
    Q_OBJECT

private slots:
    void noRequestsGiveEmptyText();
    void queryTextsAndStatementText();
    void rowsThatAddNothingLeaveTheOthers_data();
    void rowsThatAddNothingLeaveTheOthers();
    void firstPaymentGroupDecides_data();
    void firstPaymentGroupDecides();
    void fewerMovementRowsThanParts_data();
    void fewerMovementRowsThanParts();
    void noteWithTwoItemRowsIsTreatedTwice();
    void movementCodesNullOrQuoted();
    void nullSaleCode();
    void quoteInSaleCodeStaysOneStatement();
    void partsAddUpToTheTotalOnceApplied_data();
    void partsAddUpToTheTotalOnceApplied();
    void eachCallStartsFromEmptyText();
};

void TstCentavos::noRequestsGiveEmptyText()
{
    TestDatabase db;
    // Card movements to split, but no request that points at them.
    QVERIFY(db.Exec(Payment(u"1"_s, u"30"_s) + Movements(u"1"_s, {11, 12, 13})));

    QString script = u"not run"_s;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script, QString());
    QCOMPARE(db.Queries().size(), 1);
}

void TstCentavos::queryTextsAndStatementText()
{
    TestDatabase db;
    QVERIFY(db.Exec(CardSale(5, u"7"_s, u"100"_s, {71, 72})));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));

    const QStringList expectedQueries = {
        u"SELECT n.Codigo_Venda,t.T008_IDNF,m.ValorTotalDaNota FROM T008_Nfe_Solicitacoes AS t WITH (NOLOCK) "
        "INNER JOIN NotasFiscais_Itens AS n WITH (NOLOCK) ON t.T008_IDNF = n.Codigo_NF "
        "INNER JOIN NotasFiscais_Movimentos as m WITH (NOLOCK) ON t.T008_IDNF = m.Codigo"_s,
        u"SELECT t.T011_Valor AS Valor, COUNT(m.Código) AS Qtde FROM [Movimentações em Cartões de Crédito] AS m "
        "WITH (NOLOCK) INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS t WITH (NOLOCK) "
        "ON m.Código_Venda = t.IDVenda WHERE (t.T011_FormaDePagto = 'Cartão') AND (t.IDVenda = '7') "
        "GROUP BY t.T011_Valor"_s,
        u"SELECT Código FROM [Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) "
        "WHERE (m.Código_Venda = '7')"_s,
    };
    GS_COMPARE_TEXT(db.Queries().join(u'\n'), expectedQueries.join(u'\n'));

    GS_COMPARE_TEXT(script,
        u"UPDATE [Movimentações em Cartões de Crédito] SET Valor = '50.00' WHERE (Código = '71') AND (Código_Venda = "
        u"'7') \r\n"
        "UPDATE [Movimentações em Cartões de Crédito] SET Valor = '50.00' WHERE (Código = '72') AND (Código_Venda = '7') \r\n"_s);
}

void TstCentavos::rowsThatAddNothingLeaveTheOthers_data()
{
    QTest::addColumn<QString>("fixture");
    // clang-format off
    // Every case also holds sale 1 (note 1, 30.00 over movements 11, 12, 13),
    // which must come out whole; the case's own sale 2 must add nothing.
    // name                                fixture of sale 2 (note 2)
    QTest::newRow("no card payment")       << Request(2, u"2"_s, u"50"_s) + Movements(u"2"_s, {21, 22});
    QTest::newRow("payment not by card")   << Request(2, u"2"_s, u"50"_s) + Payment(u"2"_s, u"50"_s, u"Dinheiro"_s)
                                                  + Movements(u"2"_s, {21, 22});
    QTest::newRow("card but no movement")  << Request(2, u"2"_s, u"50"_s) + Payment(u"2"_s, u"50"_s);
    QTest::newRow("one movement")          << CardSale(2, u"2"_s, u"50"_s, {21});
    QTest::newRow("null total")            << CardSale(2, u"2"_s, u"NULL"_s, {21, 22});
    QTest::newRow("text total")            << CardSale(2, u"2"_s, u"'R$ 50,00'"_s, {21, 22});
    QTest::newRow("total beyond currency") << CardSale(2, u"2"_s, u"1e300"_s, {21, 22});
    // 128 payments of one value x 256 movements: Qtde 32768.
    QTest::newRow("Qtde above 32767")      << Request(2, u"2"_s, u"50"_s)
                                                  + Repeat(128, u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor)"_s,
                                                           u"SELECT 2, 'Cartão', 50"_s)
                                                  + Repeat(256, u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor)"_s,
                                                           u"SELECT 1000 + i, 2, 0"_s);
    // 226 x 290: Qtde 65540, which a plain 16-bit cast would turn into 4.
    QTest::newRow("Qtde 65540")            << Request(2, u"2"_s, u"50"_s)
                                                  + Repeat(226, u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor)"_s,
                                                           u"SELECT 2, 'Cartão', 50"_s)
                                                  + Repeat(290, u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor)"_s,
                                                           u"SELECT 1000 + i, 2, 0"_s);
    // clang-format on
}

void TstCentavos::rowsThatAddNothingLeaveTheOthers()
{
    QFETCH(QString, fixture);
    TestDatabase db;
    QVERIFY(db.Exec(CardSale(1, u"1"_s, u"30"_s, {11, 12, 13}) + fixture));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script,
        Update(u"10.00"_s, u"11"_s, u"1"_s) + Update(u"10.00"_s, u"12"_s, u"1"_s)
            + Update(u"10.00"_s, u"13"_s, u"1"_s));
}

void TstCentavos::firstPaymentGroupDecides_data()
{
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QList<qint64>>("groupCounts");
    QTest::addColumn<QString>("expected");
    // clang-format off
    // One movement (code 11) for sale 1, note total 30.00. Each group counts
    // its payments times the one movement; the database returns the groups by
    // value, which the test checks before relying on it.
    // name                         card payments                                             Qtde per group      script
    QTest::newRow("1 then 2: none") << Payment(u"1"_s, u"10"_s) + Payment(u"1"_s, u"20"_s) + Payment(u"1"_s, u"20"_s)
                                    << QList<qint64>{1, 2} << QString();
    QTest::newRow("2 then 1: split") << Payment(u"1"_s, u"10"_s) + Payment(u"1"_s, u"10"_s) + Payment(u"1"_s, u"20"_s)
                                     << QList<qint64>{2, 1} << Update(u"15.00"_s, u"11"_s, u"1"_s);
    // clang-format on
}

void TstCentavos::firstPaymentGroupDecides()
{
    QFETCH(QString, payments);
    QFETCH(QList<qint64>, groupCounts);
    QFETCH(QString, expected);
    TestDatabase db;
    QVERIFY(db.Exec(Request(1, u"1"_s, u"30"_s) + payments + Movements(u"1"_s, {11})));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script, expected);

    // The groups came in the order the fixture assumes.
    QVERIFY(db.Queries().size() >= 2);
    QList<qint64> counts;
    GS_TRY({
        const auto groups = RunQuery(db.Session(), db.Queries().at(1));
        for (; !groups->Eof(); groups->MoveNext())
            counts << (*groups)(u"Qtde"_s).toLongLong();
    });
    QCOMPARE(counts, groupCounts);
}

void TstCentavos::fewerMovementRowsThanParts_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("expected");
    // clang-format off
    // name                                  fixture of sale 1, note 1                               script
    // Two card payments of one value pair with each of two movements: Qtde 4.
    // The part count gives 25.0050, 25.00, 25.00, 25.00; rows 0 and 1 get parts 0 and 1.
    QTest::newRow("two equal payments")      << Request(1, u"1"_s, u"100.005"_s) + Payment(u"1"_s, u"50"_s)
                                                    + Payment(u"1"_s, u"50"_s) + Movements(u"1"_s, {11, 12})
                                             << Update(u"25.005"_s, u"11"_s, u"1"_s) + Update(u"25.00"_s, u"12"_s, u"1"_s);
    // 217 payments x 151 movements: Qtde 32767, the largest part count.
    QTest::newRow("32767 parts, 151 rows")   << Request(1, u"1"_s, u"327.67"_s)
                                                    + Repeat(217, u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor)"_s,
                                                             u"SELECT 1, 'Cartão', 327.67"_s)
                                                    + Repeat(151, u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor)"_s,
                                                             u"SELECT 1000 + i, 1, 0"_s)
                                             << [] {
                                                    QString lines;
                                                    for (int code = 1001; code <= 1151; ++code)
                                                        lines += Update(u"0.01"_s, QString::number(code), u"1"_s);
                                                    return lines;
                                                }();
    // clang-format on
}

void TstCentavos::fewerMovementRowsThanParts()
{
    QFETCH(QString, fixture);
    QFETCH(QString, expected);
    TestDatabase db;
    QVERIFY(db.Exec(fixture));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script, expected);
}

void TstCentavos::noteWithTwoItemRowsIsTreatedTwice()
{
    TestDatabase db;
    QVERIFY(db.Exec(CardSale(1, u"4"_s, u"200"_s, {41, 42, 43})
        + u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda, Valor) VALUES (1, 4, 2);"_s));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    const QString once = Update(u"66.67"_s, u"41"_s, u"4"_s) + Update(u"66.67"_s, u"42"_s, u"4"_s)
        + Update(u"66.66"_s, u"43"_s, u"4"_s);
    GS_COMPARE_TEXT(script, once + once);
}

void TstCentavos::movementCodesNullOrQuoted()
{
    // The embedded table's Código is its row id, never null nor text; a view
    // over it stands in for a table whose code column can be. COUNT(m.Código)
    // leaves the null code out, so three parts meet four movement rows: the
    // row without a code gets empty text between the quotes, the quote in a
    // code is doubled, and the fourth row, past the last part, gets no
    // statement.
    TestDatabase db;
    QVERIFY(db.Exec(CardSale(1, u"1"_s, u"100"_s, {1, 2, 3, 4})
        + u"ALTER TABLE [Movimentações em Cartões de Crédito] RENAME TO MovimentosBase;"
          "CREATE VIEW [Movimentações em Cartões de Crédito] AS "
          "SELECT CASE Código WHEN 2 THEN NULL WHEN 3 THEN 'M''3' ELSE Código END AS Código, Código_Venda, Valor "
          "FROM MovimentosBase;"_s));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script,
        Update(u"33.34"_s, u"1"_s, u"1"_s) + Update(u"33.33"_s, QString(), u"1"_s)
            + Update(u"33.33"_s, u"M''3"_s, u"1"_s));
}

void TstCentavos::nullSaleCode()
{
    // A null sale code enters the queries as '', so it meets the payments and
    // movements whose sale code is empty text.
    TestDatabase db;
    QVERIFY(db.Exec(Request(1, u"NULL"_s, u"0.05"_s) + Payment(u"''"_s, u"0.05"_s) + Movements(u"''"_s, {11, 12, 13})));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(script,
        Update(u"0.02"_s, u"11"_s, QString()) + Update(u"0.02"_s, u"12"_s, QString())
            + Update(u"0.01"_s, u"13"_s, QString()));
    QCOMPARE(db.Queries().size(), 3);
    QVERIFY2(db.Queries().at(1).contains(u"(t.IDVenda = '') GROUP BY"_s), qPrintable(db.Queries().at(1)));
    QVERIFY2(db.Queries().at(2).endsWith(u"(m.Código_Venda = '')"_s), qPrintable(db.Queries().at(2)));
}

void TstCentavos::quoteInSaleCodeStaysOneStatement()
{
    TestDatabase db;
    const QString sale = u"'V''1; DELETE FROM NotasFiscais_Movimentos; --'"_s;
    QVERIFY(db.Exec(CardSale(1, sale, u"100"_s, {11, 12, 13})));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    const QString quoted = u"V''1; DELETE FROM NotasFiscais_Movimentos; --"_s;
    GS_COMPARE_TEXT(script,
        Update(u"33.34"_s, u"11"_s, quoted) + Update(u"33.33"_s, u"12"_s, quoted)
            + Update(u"33.33"_s, u"13"_s, quoted));

    // Applied, each line is one UPDATE of its own movement and nothing else.
    GS_TRY(ApplyScript(db.Session(), ScriptLines(script)));
    QCOMPARE(MovementValues(db, sale), (QStringList {u"33.3400"_s, u"33.3300"_s, u"33.3300"_s}));
    QCOMPARE(db.Scalar(u"SELECT COUNT(*) FROM NotasFiscais_Movimentos"_s), QVariant(qint64(1)));
}

void TstCentavos::partsAddUpToTheTotalOnceApplied_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("parts");
    // clang-format off
    // Sale 1 has one movement per part; the total is stored as SQLite keeps a
    // money value (REAL). Leftover cents go from the first part on; a residue
    // below a cent stays on the first part.
    // name            total          parts as written in the script
    QTest::newRow("0.05 / 3")        << u"0.05"_s       << QStringList{u"0.02"_s, u"0.02"_s, u"0.01"_s};
    QTest::newRow("100.00 / 3")      << u"100.00"_s     << QStringList{u"33.34"_s, u"33.33"_s, u"33.33"_s};
    QTest::newRow("200.00 / 3")      << u"200.00"_s     << QStringList{u"66.67"_s, u"66.67"_s, u"66.66"_s};
    QTest::newRow("123.4567 / 3")    << u"123.4567"_s   << QStringList{u"41.1567"_s, u"41.15"_s, u"41.15"_s};
    QTest::newRow("1234567.89 / 7")  << u"1234567.89"_s << QStringList{u"176366.85"_s, u"176366.84"_s, u"176366.84"_s,
                                                                       u"176366.84"_s, u"176366.84"_s, u"176366.84"_s,
                                                                       u"176366.84"_s};
    QTest::newRow("0.01 / 2")        << u"0.01"_s       << QStringList{u"0.01"_s, u"0.00"_s};
    // clang-format on
}

void TstCentavos::partsAddUpToTheTotalOnceApplied()
{
    QFETCH(QString, total);
    QFETCH(QStringList, parts);
    QList<int> codes;
    for (int i = 1; i <= parts.size(); ++i)
        codes << 10 + i;
    TestDatabase db;
    // An untreated sale nearby keeps its movements as they were.
    QVERIFY(db.Exec(CardSale(1, u"1"_s, total, codes) + Movements(u"2"_s, {91, 92})
        + u"UPDATE [Movimentações em Cartões de Crédito] SET Valor = 7.77 WHERE Código_Venda = 2;"_s));

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));
    QString expected;
    for (int i = 0; i < parts.size(); ++i)
        expected += Update(parts.at(i), QString::number(codes.at(i)), u"1"_s);
    GS_COMPARE_TEXT(script, expected);

    // The printed parts add up to the total digit for digit.
    qint64 sum = 0;
    for (const QString& part : parts)
        sum += Currency::TryFromText(part).value().Ticks();
    QCOMPARE(sum, Currency::TryFromText(total).value().Ticks());

    // Applied, the sale's card movements add up exactly to its note total.
    GS_TRY(ApplyScript(db.Session(), ScriptLines(script)));
    qint64 stored = 0;
    const QStringList values = MovementValues(db, u"1"_s);
    QCOMPARE(values.size(), parts.size());
    for (int i = 0; i < values.size(); ++i) {
        QCOMPARE(values.at(i), Currency::TryFromText(parts.at(i)).value().ToString());
        stored += Currency::TryFromText(values.at(i)).value().Ticks();
    }
    const QVariant noteTotal = db.Scalar(u"SELECT ValorTotalDaNota FROM NotasFiscais_Movimentos WHERE Codigo = 1"_s);
    QCOMPARE(stored, Currency::FromVariant(noteTotal).Ticks());
    QCOMPARE(MovementValues(db, u"2"_s), (QStringList {u"7.7700"_s, u"7.7700"_s}));
}

void TstCentavos::eachCallStartsFromEmptyText()
{
    TestDatabase db;
    QVERIFY(db.Exec(CardSale(1, u"1"_s, u"20"_s, {11, 12})));

    QString first;
    GS_TRY(first = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(first, Update(u"10.00"_s, u"11"_s, u"1"_s) + Update(u"10.00"_s, u"12"_s, u"1"_s));

    // The first sale's request is gone; only the second sale's lines remain.
    QVERIFY(db.Exec(u"DELETE FROM T008_Nfe_Solicitacoes;"_s + CardSale(2, u"2"_s, u"9"_s, {21, 22})));
    QString second;
    GS_TRY(second = GerarScriptCentavos(db.Session()));
    GS_COMPARE_TEXT(second, Update(u"4.50"_s, u"21"_s, u"2"_s) + Update(u"4.50"_s, u"22"_s, u"2"_s));
}

QTEST_GUILESS_MAIN(TstCentavos)
#include "tst_centavos.moc"
