/*
 * Tests two things: GerarScriptDuplicidadeNF and Periodo::ObterIntervaloPeriodo. The generator
 * finds (model, number) pairs held by more than one note in a month. For those notes, it writes
 * one removal block per return whose access key disagrees with the note, per company.
 * ObterIntervaloPeriodo turns an MM/yyyy month into first-day and last-day texts. Each test builds
 * a fresh TestDatabase, loads rows with Exec and calls the generator with a period procedure from
 * NoMes. It then compares the text with blocks from Bloco, and db.Queries() lets tests count and
 * read the SQL issued. Keys come from ChaveNFe, so only the fields under test differ.
 */
#include "ComponentError.h"
#include "GerarScriptDuplicidadeNF.h"
#include "Periodo.h"
#include "TestDatabase.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A 44-digit NF-e access key: cUF AAMM CNPJ mod serie nNF tpEmis cNF cDV,
// with its modulo-11 check digit.
QString ChaveNFe(const QString& modelo, const QString& serie, const QString& numero)
{
    // Only modelo, serie and numero vary, and callers pass them already padded to 2, 3 and 9
    // characters. That makes the prefix exactly 43 characters, which the assertion checks before
    // the digit is appended.
    const QString semDigito
        = u"35"_s + u"2602"_s + u"12345678000195"_s + modelo + serie + numero + u"1"_s + u"48213957"_s;
    Q_ASSERT(semDigito.size() == 43);
    int soma = 0;
    int peso = 2;
    // Weights run 2 to 9 starting from the rightmost character, then wrap back to 2. So the ninth
    // character from the right gets weight 2 again.
    for (qsizetype i = semDigito.size() - 1; i >= 0; --i) {
        soma += (semDigito.at(i).unicode() - u'0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // A remainder of 0 or 1 gives digit 0; otherwise the digit is 11 minus the remainder. For
    // example, a sum of 105 leaves 6 and gives digit 5. The digit is therefore always one
    // character, and the key always 44.
    const int digito = resto < 2 ? 0 : 11 - resto;
    return semDigito + QString::number(digito);
}

// The key as a SQL literal for fixtures.
QString Literal(const QString& texto)
{
    // Quotes the text as it stands. The keys passed here come from ChaveNFe or are such keys with
    // one letter put in.
    return u'\'' + texto + u'\'';
}

// The window's period procedure with a month already chosen.
ObterIntervaloPeriodoFn NoMes(const QString& mes)
{
    // Captures the month by value, so the procedure stays valid after the argument is gone. An
    // invalid month makes the procedure throw ComponentError, which periodFailureRunsNoQuery
    // relies on.
    return [mes](QString& primeiroDia, QString& ultimoDia) {
        Periodo::ObterIntervaloPeriodo(mes, primeiroDia, ultimoDia);
    };
}

// Builds the expected text for one return to remove: a rule of 91 dashes, the DELETE of the note's
// returns and the procedure call with note and company. Each line ends in CRLF, and consecutive
// blocks are joined with nothing between them.
QString Bloco(int idNf, int idEmpresa)
{
    return QString(91, u'-') + u"\r\n"_s + u"DELETE FROM T009_Nfe_Retornos WHERE T009_IDNF = %1\r\n"_s.arg(idNf)
        + u"EXECUTE @RC = [dbo].[_NF_ExclusaoSolicitacao] %1,%2\r\n"_s.arg(idNf).arg(idEmpresa);
}

// A single company, so each failing return yields exactly one block.
const QString Empresa1 = u"INSERT INTO Empresa (IDEmpresa, Nome) VALUES (1, 'Loja Centro');"_s;
// Model code 1 maps to model '55', series '1'; a key must carry these to be left alone.
const QString ModeloNFe = u"INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) "
                          "VALUES (1, 'Nota Fiscal Eletrônica', '55', '1');"_s;

} // namespace

// Qt Test cases. Each private slot runs as one test, and each *_data slot feeds rows to the slot
// of the same name.
class TstDuplicidadeNF : public QObject
{
    Q_OBJECT

private slots:
    void oneFailingRowGivesExactlyThreeLines();
    void keyTest_data();
    void keyTest();
    void oneBlockPerCompany();
    void twoFailingReturnsOfOneNote();
    void noDuplicatesGivesEmptyText();
    void noteOutsideMonthIsExamined();
    void monthBoundaries_data();
    void monthBoundaries();
    void twoCallsStartFromEmpty();
    void queryTexts();
    void periodFailureRunsNoQuery();

    void interval_data();
    void interval();
    void intervalRejects_data();
    void intervalRejects();
};

void TstDuplicidadeNF::oneFailingRowGivesExactlyThreeLines()
{
    // Both notes carry number 1234 under model 1 in February, so pair (1, 1234) is duplicated.
    // Only note 123's mismatching return should give a block, for company 1.
    TestDatabase db;
    // Note 123 was re-imported over number 1234; its return still carries
    // the key of number 1233. Note 124's return matches it.
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    QVERIFY(db.Exec(u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, "
                    u"DataHora_Movimento, ValorTotalDaNota) VALUES "
                    "(123, 1, 1234, '2026-02-03T10:15:00', 150.00),"
                    "(124, 1, 1234, '2026-02-10T16:40:00', 157.40);"
                    "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES "
                    "(1, 123, %1), (2, 124, %2);"_s.arg(Literal(ChaveNFe(u"55"_s, u"001"_s, u"000001233"_s)),
                        Literal(ChaveNFe(u"55"_s, u"001"_s, u"000001234"_s)))));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    GS_COMPARE_TEXT(script,
        u"-------------------------------------------------------------------------------------------\r\n"
        "DELETE FROM T009_Nfe_Retornos WHERE T009_IDNF = 123\r\n"
        "EXECUTE @RC = [dbo].[_NF_ExclusaoSolicitacao] 123,1\r\n"_s);
    // Checks the rule's width on its own, apart from the whole-text comparison.
    QCOMPARE(ScriptLines(script).constFirst().size(), 91);
}

// The rows fix the matching rule. Note 10's return is left alone only when the key's model, series
// and number fields read as numbers equal to the note's Modelo, Serie and Numero_Nota_Fiscal.
// Leading zeros, '001' and the trailing blanks of '1  ' still match. A null, empty, truncated or
// lettered key gives a block, and so does a missing or non-numeric model, series or number.
void TstDuplicidadeNF::keyTest_data()
{
    QTest::addColumn<QString>("modelo"); // SQL literals of the fixture
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<bool>("bloco"); // whether note 10's return is to be removed

    const QString certa = ChaveNFe(u"55"_s, u"001"_s, u"000001234"_s);
    QString letraNoNumero = certa;
    // Index 29 lies inside the nine-character number field (indices 25 to 33), and index 21 inside
    // the model field (20 to 21).
    letraNoNumero[29] = u'X';
    QString letraNoModelo = certa;
    letraNoModelo[21] = u'A';

    // clang-format off
    // name                              modelo     serie      numero       chave                                                      bloco
    QTest::newRow("key matches note")    << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(certa)                                          << false;
    QTest::newRow("number differs")      << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(ChaveNFe(u"55"_s, u"001"_s, u"000001235"_s))    << true;
    QTest::newRow("series differs")      << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(ChaveNFe(u"55"_s, u"002"_s, u"000001234"_s))    << true;
    QTest::newRow("model differs")       << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(ChaveNFe(u"65"_s, u"001"_s, u"000001234"_s))    << true;
    QTest::newRow("leading zeros")       << u"'55'"_s << u"'1'"_s  << u"42"_s     << Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000042"_s))    << false;
    QTest::newRow("nine digits")         << u"'55'"_s << u"'1'"_s  << u"987654321"_s << Literal(ChaveNFe(u"55"_s, u"001"_s, u"987654321"_s)) << false;
    QTest::newRow("nine digits differ")  << u"'55'"_s << u"'1'"_s  << u"987654321"_s << Literal(ChaveNFe(u"55"_s, u"001"_s, u"987654320"_s)) << true;
    QTest::newRow("series text 001")     << u"'55'"_s << u"'001'"_s << u"1234"_s  << Literal(certa)                                          << false;
    QTest::newRow("series padded")       << u"'55'"_s << u"'1  '"_s << u"1234"_s  << Literal(certa)                                          << false;
    QTest::newRow("model 65 vs key 55")  << u"'65'"_s << u"'1'"_s  << u"1234"_s   << Literal(certa)                                          << true;
    QTest::newRow("null key")            << u"'55'"_s << u"'1'"_s  << u"1234"_s   << u"NULL"_s                                               << true;
    QTest::newRow("empty key")           << u"'55'"_s << u"'1'"_s  << u"1234"_s   << u"''"_s                                                 << true;
    // The first 25 characters end right after the series, so this key has no number field at all.
    QTest::newRow("key ends at series")  << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(certa.left(25))                                 << true;
    QTest::newRow("letter in number")    << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(letraNoNumero)                                  << true;
    QTest::newRow("letter in model")     << u"'55'"_s << u"'1'"_s  << u"1234"_s   << Literal(letraNoModelo)                                  << true;
    QTest::newRow("null Modelo")         << u"NULL"_s << u"'1'"_s  << u"1234"_s   << Literal(certa)                                          << true;
    QTest::newRow("null Serie")          << u"'55'"_s << u"NULL"_s << u"1234"_s   << Literal(certa)                                          << true;
    QTest::newRow("Modelo not a number") << u"'NF'"_s << u"'1'"_s  << u"1234"_s   << Literal(certa)                                          << true;
    QTest::newRow("both unreadable")     << u"NULL"_s << u"'1'"_s  << u"1234"_s   << Literal(letraNoModelo)                                  << true;
    // Here the note's number is quoted text containing a letter, unlike the bare 1234 in the other
    // rows.
    QTest::newRow("number not a number") << u"'55'"_s << u"'1'"_s  << u"'1234A'"_s << Literal(certa)                                         << true;
    // clang-format on
}

void TstDuplicidadeNF::keyTest()
{
    QFETCH(QString, modelo);
    QFETCH(QString, serie);
    QFETCH(QString, numero);
    QFETCH(QString, chave);
    QFETCH(bool, bloco);

    // Note 11 repeats the number only to make the pair duplicated. It has no return, so it can
    // never yield a block.
    TestDatabase db;
    QVERIFY(db.Exec(Empresa1));
    QVERIFY(db.Exec(
        u"INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) VALUES (1, 'NF-e', %1, %2);"
        "INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, %3, '2026-02-05T09:00:00'), (11, 1, %3, '2026-02-20T18:30:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (1, 10, %4);"_s.arg(
            modelo, serie, numero, chave)));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    GS_COMPARE_TEXT(script, bloco ? Bloco(10, 1) : QString());
}

void TstDuplicidadeNF::oneBlockPerCompany()
{
    TestDatabase db;
    QVERIFY(db.Exec(ModeloNFe));
    // Three companies are loaded instead of Empresa1. The per-pair query crosses each return with
    // every Empresa row.
    QVERIFY(db.Exec(
        u"INSERT INTO Empresa (IDEmpresa, Nome) VALUES (1, 'Matriz'), (2, 'Filial Norte'), (3, 'Filial Sul');"
        "INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 500, '2026-02-05T09:00:00'), (11, 1, 500, '2026-02-06T09:00:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (1, 10, %1), (2, 11, %2);"_s.arg(
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000499"_s)),
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000500"_s)))));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    // Note 11's key matches 500, so only note 10 fails, once for each company, expected in the
    // order 1, 2, 3.
    GS_COMPARE_TEXT(script, Bloco(10, 1) + Bloco(10, 2) + Bloco(10, 3));
}

void TstDuplicidadeNF::twoFailingReturnsOfOneNote()
{
    TestDatabase db;
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    QVERIFY(db.Exec(
        u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 500, '2026-02-05T09:00:00'), (11, 1, 500, '2026-02-06T09:00:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES "
        "(1, 10, %1), (2, 10, %2), (3, 11, %3);"_s.arg(Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000498"_s)),
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000499"_s)),
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000500"_s)))));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    // Both of note 10's returns fail, and each yields its own block; identical blocks are not
    // merged. Note 11 matches and adds nothing.
    GS_COMPARE_TEXT(script, Bloco(10, 1) + Bloco(10, 1));
}

void TstDuplicidadeNF::noDuplicatesGivesEmptyText()
{
    TestDatabase db;
    // Same number under two models, and two numbers under one model: no pair
    // is carried twice, so no return is looked at, failing keys or not.
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    QVERIFY(db.Exec(
        u"INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) VALUES (2, 'NFC-e', '65', '1');"
        "INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 500, '2026-02-05T09:00:00'), (11, 2, 500, '2026-02-06T09:00:00'), (12, 1, 501, '2026-02-07T09:00:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (1, 10, NULL), (2, 11, NULL), (3, 12, NULL);"_s));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    GS_COMPARE_TEXT(script, QString());
    // Only the grouping query ran. The per-pair query is issued only for pairs counted more than
    // once.
    QCOMPARE(db.Queries().size(), 1);
}

void TstDuplicidadeNF::noteOutsideMonthIsExamined()
{
    TestDatabase db;
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    // 10 and 11 duplicate number 500 in February and match their keys; 12, from
    // January, shares the pair and does not. 13 and 14 duplicate number 600
    // only in January, so February does not look at them.
    QVERIFY(db.Exec(
        u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 500, '2026-02-05T09:00:00'), (11, 1, 500, '2026-02-06T09:00:00'),"
        "(12, 1, 500, '2026-01-20T09:00:00'),"
        "(13, 1, 600, '2026-01-21T09:00:00'), (14, 1, 600, '2026-01-22T09:00:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES "
        "(1, 10, %1), (2, 11, %1), (3, 12, %2), (4, 13, %2), (5, 14, %2);"_s.arg(
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000500"_s)),
            Literal(ChaveNFe(u"55"_s, u"001"_s, u"000000499"_s)))));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    // The per-pair query filters by model and number but not by date (see queryTexts). So once
    // February finds pair (1, 500), January's note 12 is checked too and fails against key 499.
    GS_COMPARE_TEXT(script, Bloco(12, 1));
}

// The month's upper bound is 23:59:59.997, so .500 and .997 fall inside it while the next midnight
// does not. When note 10 falls outside, note 11 is alone in the month and no pair exists. Note
// 10's NULL key is then never looked at; for example, April's range excludes 1 May 00:00.
void TstDuplicidadeNF::monthBoundaries_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("par"); // the other note of the pair, mid-month
    QTest::addColumn<QString>("dataHora"); // the note whose return fails
    QTest::addColumn<bool>("dentro");

    // clang-format off
    // name                              mes             par                           dataHora                           dentro
    QTest::newRow("first day, midnight")  << u"02/2026"_s << u"2026-02-15T12:00:00"_s << u"2026-02-01T00:00:00"_s     << true;
    QTest::newRow("last day, .500")       << u"02/2026"_s << u"2026-02-15T12:00:00"_s << u"2026-02-28T23:59:59.500"_s << true;
    QTest::newRow("last day, .997")       << u"02/2026"_s << u"2026-02-15T12:00:00"_s << u"2026-02-28T23:59:59.997"_s << true;
    QTest::newRow("next month, midnight") << u"02/2026"_s << u"2026-02-15T12:00:00"_s << u"2026-03-01T00:00:00"_s     << false;
    QTest::newRow("month before, end")    << u"02/2026"_s << u"2026-02-15T12:00:00"_s << u"2026-01-31T23:59:59.997"_s << false;
    QTest::newRow("leap day")             << u"02/2024"_s << u"2024-02-15T12:00:00"_s << u"2024-02-29T12:00:00"_s     << true;
    QTest::newRow("31 December")          << u"12/2025"_s << u"2025-12-15T12:00:00"_s << u"2025-12-31T23:59:59.500"_s << true;
    QTest::newRow("30 April, 31st absent")<< u"04/2026"_s << u"2026-04-15T12:00:00"_s << u"2026-05-01T00:00:00"_s     << false;
    // clang-format on
}

void TstDuplicidadeNF::monthBoundaries()
{
    QFETCH(QString, mes);
    QFETCH(QString, par);
    QFETCH(QString, dataHora);
    QFETCH(bool, dentro);

    TestDatabase db;
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    // The pair exists for the month only when note 10 falls inside it.
    QVERIFY(db.Exec(
        u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 77, '%1'), (11, 1, 77, '%2');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (1, 10, NULL);"_s.arg(
            dataHora, par)));

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), NoMes(mes)));
    // A NULL key always fails, so whether the pair is found alone decides the output.
    GS_COMPARE_TEXT(script, dentro ? Bloco(10, 1) : QString());
}

void TstDuplicidadeNF::twoCallsStartFromEmpty()
{
    TestDatabase db;
    QVERIFY(db.Exec(Empresa1 + ModeloNFe));
    QVERIFY(db.Exec(
        u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 1, 500, '2026-02-05T09:00:00'), (11, 1, 500, '2026-02-06T09:00:00');"
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (1, 10, NULL);"_s));

    QString primeira;
    GS_TRY(primeira = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    QString segunda;
    // The second call must not carry text over from the first; a doubled block would reveal
    // leftover state.
    GS_TRY(segunda = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    GS_COMPARE_TEXT(primeira, Bloco(10, 1));
    GS_COMPARE_TEXT(segunda, Bloco(10, 1));

    // Removing every return leaves the pair in place but nothing to examine, so the text must be
    // empty.
    QVERIFY(db.Exec(u"DELETE FROM T009_Nfe_Retornos;"_s));
    QString terceira;
    GS_TRY(terceira = GerarScriptDuplicidadeNF(db.Session(), NoMes(u"02/2026"_s)));
    GS_COMPARE_TEXT(terceira, QString());
}

void TstDuplicidadeNF::queryTexts()
{
    TestDatabase db;
    // A model code held as text with a quote in it must stay inside its literal.
    QVERIFY(db.Exec(
        u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) VALUES "
        "(10, 'O''1', 1234, '2026-02-05T09:00:00'), (11, 'O''1', 1234, '2026-02-06T09:00:00');"_s));

    // The procedure records whether both arguments arrive empty and how many queries ran before
    // it. This shows the period is obtained first, into cleared strings.
    bool vaziosNaEntrada = false;
    qsizetype consultasAntes = -1;
    const ObterIntervaloPeriodoFn intervalo = [&](QString& primeiroDia, QString& ultimoDia) {
        vaziosNaEntrada = primeiroDia.isEmpty() && ultimoDia.isEmpty();
        consultasAntes = db.Queries().size();
        // Dates are given in dd/MM/yyyy form. The first query shows them turned into ISO literals,
        // with the first day at T00:00:00.
        primeiroDia = u"01/02/2026"_s;
        ultimoDia = u"28/02/2026 23:59:59.997"_s;
    };
    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), intervalo));

    QVERIFY(vaziosNaEntrada);
    QCOMPARE(consultasAntes, 0);
    // No model row and no company exist, so the joined query returns nothing and the text is
    // empty. Both queries still run.
    GS_COMPARE_TEXT(script, QString());
    QCOMPARE(db.Queries().size(), 2);
    GS_COMPARE_TEXT(db.Queries().at(0),
        u"SELECT a.Codigo_Modelo,a.Numero_Nota_Fiscal FROM NotasFiscais_Movimentos AS a WITH (NOLOCK) "
        "WHERE (a.DataHora_Movimento BETWEEN '2026-02-01T00:00:00' AND '2026-02-28T23:59:59.997') "
        "GROUP BY a.Codigo_Modelo,a.Numero_Nota_Fiscal HAVING COUNT(a.Numero_Nota_Fiscal) > 1 "_s);
    // The quote in the model code is doubled inside its literal, and the number is compared as
    // quoted text.
    GS_COMPARE_TEXT(db.Queries().at(1),
        u"SELECT a.T009_IDNF,b.ValorTotalDaNota,dbo.BinaryDecompress(a.T009_XML_Zip) as XmlStr,"
        "a.T009_ChaveAcesso,c.Serie,c.Modelo,b.Numero_Nota_Fiscal,d.IDEmpresa "
        "FROM T009_Nfe_Retornos AS a WITH (NOLOCK) INNER JOIN NotasFiscais_Movimentos AS b WITH (NOLOCK) "
        "ON a.T009_IDNF = b.Codigo INNER JOIN [Modelo - Notas Fiscais] AS c WITH (NOLOCK) "
        "ON b.Codigo_Modelo = c.Código CROSS JOIN Empresa AS d WITH (NOLOCK) "
        "WHERE (b.Codigo_Modelo = 'O''1') AND (b.Numero_Nota_Fiscal = '1234') "_s);
}

void TstDuplicidadeNF::periodFailureRunsNoQuery()
{
    TestDatabase db;
    // An empty month makes the period procedure throw. The ComponentError leaves the generator
    // before any query is issued.
    QVERIFY_THROWS_EXCEPTION(ComponentError, GerarScriptDuplicidadeNF(db.Session(), NoMes(QString())));
    QVERIFY(db.Queries().isEmpty());
}

// Expected format: the first day in dd/MM/yyyy, the last day followed by 23:59:59.997. February's
// end follows leap years.
void TstDuplicidadeNF::interval_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("primeiroDia");
    QTest::addColumn<QString>("ultimoDia");

    // clang-format off
    // name                 mes             primeiroDia        ultimoDia
    QTest::newRow("February")  << u"02/2026"_s << u"01/02/2026"_s << u"28/02/2026 23:59:59.997"_s;
    QTest::newRow("leap year") << u"02/2024"_s << u"01/02/2024"_s << u"29/02/2024 23:59:59.997"_s;
    QTest::newRow("April")     << u"04/2026"_s << u"01/04/2026"_s << u"30/04/2026 23:59:59.997"_s;
    QTest::newRow("December")  << u"12/2025"_s << u"01/12/2025"_s << u"31/12/2025 23:59:59.997"_s;
    // clang-format on
}

void TstDuplicidadeNF::interval()
{
    QFETCH(QString, mes);
    QFETCH(QString, primeiroDia);
    QFETCH(QString, ultimoDia);

    // What the arguments hold on entry does not matter.
    QString inicio = u"lixo"_s;
    QString fim = u"31/12/1999"_s;
    Periodo::ObterIntervaloPeriodo(mes, inicio, fim);
    QCOMPARE(inicio, primeiroDia);
    QCOMPARE(fim, ultimoDia);

    QString inicioVazio;
    QString fimVazio;
    Periodo::ObterIntervaloPeriodo(mes, inicioVazio, fimVazio);
    QCOMPARE(inicioVazio, primeiroDia);
    QCOMPARE(fimVazio, ultimoDia);
}

// Only a two-digit month from 01 to 12, a slash and a four-digit year, with nothing after, are
// accepted. Each row breaks one of these rules.
void TstDuplicidadeNF::intervalRejects_data()
{
    QTest::addColumn<QString>("mes");

    // clang-format off
    // name                   mes
    QTest::newRow("no month")    << QString();
    QTest::newRow("month 13")    << u"13/2026"_s;
    QTest::newRow("month 00")    << u"00/2026"_s;
    QTest::newRow("one digit")   << u"2/2026"_s;
    QTest::newRow("short year")  << u"02/26"_s;
    QTest::newRow("dash")        << u"02-2026"_s;
    QTest::newRow("year first")  << u"2026/02"_s;
    QTest::newRow("with a time") << u"02/2026 10:00:00"_s;
    QTest::newRow("letters")     << u"fe/2026"_s;
    // clang-format on
}

void TstDuplicidadeNF::intervalRejects()
{
    QFETCH(QString, mes);

    QString inicio;
    QString fim;
    // Each malformed month must throw ComponentError rather than fill the strings.
    QVERIFY_THROWS_EXCEPTION(ComponentError, Periodo::ObterIntervaloPeriodo(mes, inicio, fim));
}

// Generates main() with a non-GUI application object. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstDuplicidadeNF)
#include "tst_duplicidadenf.moc"
