/*
 * Exercises the utility layer with Qt Test: converting variants and text to Currency, formatting
 * SQL numbers, dates and field literals, round-tripping day-first date text, computing period end
 * dates, splitting an amount into parts, and reading whole numbers under two text policies.
 * Currency holds ticks, where one unit is 10000 ticks, so 12 becomes 120000. Each `_data` slot
 * declares columns and rows, and the slot of the same name without the suffix reads one row at a
 * time with QFETCH, so QTest runs it once per row. In several tables a null expected QString marks
 * a call that must throw ComponentError. splitAmountProperties adds seeded random checks of the
 * split's invariants.
 */
#include "AmountSplitUtility.h"
#include "ComponentError.h"
#include "Currency.h"
#include "DateUtility.h"
#include "SqlFormatUtility.h"
#include "WholeNumber.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The full qint64 range, which the rows use as the extreme tick counts a Currency can hold, for
// example text 922337203685477.5807 reads as MaxTicks.
constexpr qint64 MaxTicks = std::numeric_limits<qint64>::max();
constexpr qint64 MinTicks = std::numeric_limits<qint64>::min();

// Aborts the whole run with qFatal when a table literal fails to parse, so a typo in a row stops
// the tests instead of producing a misleading comparison.
Currency Money(const QString& text)
{
    const auto value = Currency::TryFromText(text);
    if (!value)
        qFatal("bad money literal in test table");
    return *value;
}

// Renders each value through ToString, so both sides of a list comparison use the same
// four-decimal form and a mismatch prints amounts as text.
QStringList MoneyTexts(const QList<Currency>& values)
{
    QStringList texts;
    for (const Currency value : values)
        texts << value.ToString();
    return texts;
}

// Time fields default to zero, so a call with only a date gives midnight; msec comes last so a row
// can add milliseconds without extra arguments.
QDateTime Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return DateUtility::MakeDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

} // namespace

// QTest pairs each `_data` slot with the slot of the same name without the suffix and runs the
// slots in declaration order.
class TstUtilities : public QObject
{
    Q_OBJECT

private slots:
    void currencyFromVariant_data();
    void currencyFromVariant();
    void currencyFailureNamesTheValue();
    void currencyToString_data();
    void currencyToString();
    void formatSqlNumber_data();
    void formatSqlNumber();
    void formatSqlDate_data();
    void formatSqlDate();
    void dateText_data();
    void dateText();
    void periodEndDate_data();
    void periodEndDate();
    void fieldQuotedBare_data();
    void fieldQuotedBare();
    void splitAmount_data();
    void splitAmount();
    void splitAmountRejects_data();
    void splitAmountRejects();
    void splitAmountProperties();
    void wholeNumber_data();
    void wholeNumber();
};

// The whole-number limit follows from the tick scale: 922337203685477 × 10000 =
// 9223372036854770000, which fits under MaxTicks, while 922337203685478 × 10000 =
// 9223372036854780000 exceeds 9223372036854775807, so that row must fail.
void TstUtilities::currencyFromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("ticks");

    // name                                  value                                            ok     ticks
    QTest::newRow("int")                  << QVariant(12)                                  << true  << qint64(120000);
    QTest::newRow("negative int")         << QVariant(-7)                                  << true  << qint64(-70000);
    QTest::newRow("largest whole")        << QVariant(qint64(922337203685477))             << true  << qint64(9223372036854770000);
    QTest::newRow("beyond largest whole") << QVariant(qint64(922337203685478))             << false << qint64(0);
    QTest::newRow("smallest whole")       << QVariant(qint64(-922337203685477))            << true  << qint64(-9223372036854770000);
    QTest::newRow("beyond smallest whole")<< QVariant(qint64(-922337203685478))            << false << qint64(0);
    QTest::newRow("qint64 max")           << QVariant(MaxTicks)                            << false << qint64(0);
    QTest::newRow("qint64 min")           << QVariant(MinTicks)                            << false << qint64(0);
    QTest::newRow("quint64 max")          << QVariant(std::numeric_limits<quint64>::max()) << false << qint64(0);
    // As a double, 0.1 + 0.2 is slightly above 0.3, yet the row expects 3000 ticks, so doubles are
    // rounded to four decimals rather than keeping binary error.
    QTest::newRow("double 0.1 + 0.2")     << QVariant(0.1 + 0.2)                           << true  << qint64(3000);
    QTest::newRow("double 1234567.89")    << QVariant(1234567.89)                          << true  << qint64(12345678900);
    // 0.03125 is exact in binary and gives 312.5 ticks; the expected 312 is the even neighbour, so
    // ties round to even.
    QTest::newRow("double tie to even")   << QVariant(0.03125)                             << true  << qint64(312);
    // Nominally 1.5 ticks; the expected 2 is the even neighbour.
    QTest::newRow("double tie up to even")<< QVariant(0.00015)                             << true  << qint64(2);
    // Nominally 0.5 ticks, which rounds to the even value 0.
    QTest::newRow("double 5e-05 tie")     << QVariant(5e-05)                               << true  << qint64(0);
    QTest::newRow("double negative")      << QVariant(-0.5)                                << true  << qint64(-5000);
    // 0.1f widened to double is 0.100000001490116..., about 1000.0000149 ticks, which still rounds
    // to exactly 1000.
    QTest::newRow("float 0.1")            << QVariant(0.1f)                                << true  << qint64(1000);
    // 1e15 units is above the largest whole 922337203685477, so it is rejected like the integer
    // rows beyond the limit.
    QTest::newRow("double beyond range")  << QVariant(1e15)                                << false << qint64(0);
    QTest::newRow("double 1e300")         << QVariant(1e300)                               << false << qint64(0);
    QTest::newRow("double NaN")           << QVariant(std::numeric_limits<double>::quiet_NaN()) << false << qint64(0);
    QTest::newRow("double infinity")      << QVariant(std::numeric_limits<double>::infinity())  << false << qint64(0);
    // Four-decimal text as the row name attributes to ODBC money columns: 1234.5600 gives 12345600
    // ticks.
    QTest::newRow("ODBC money text")      << QVariant(u"1234.5600"_s)                      << true  << qint64(12345600);
    QTest::newRow("text -0.5")            << QVariant(u"-0.5"_s)                           << true  << qint64(-5000);
    QTest::newRow("text +3")              << QVariant(u"+3"_s)                             << true  << qint64(30000);
    // Surrounding spaces are accepted in text, unlike in the date formats tested below.
    QTest::newRow("text padded")          << QVariant(u" 12.5 "_s)                         << true  << qint64(125000);
    // Text is decimal and exact, so ties are true ties: 0.00005 is 0.5 ticks and goes to 0,
    // 0.00015 is 1.5 ticks and goes to 2, and anything above half, such as 0.000050001, goes up to
    // 1.
    QTest::newRow("text tie stays even")  << QVariant(u"0.00005"_s)                        << true  << qint64(0);
    QTest::newRow("text tie goes even")   << QVariant(u"0.00015"_s)                        << true  << qint64(2);
    QTest::newRow("text above tie")       << QVariant(u"0.000050001"_s)                    << true  << qint64(1);
    // Negative ties mirror positive ones: -1.5 ticks becomes -2, not -1.
    QTest::newRow("text negative tie")    << QVariant(u"-0.00015"_s)                       << true  << qint64(-2);
    // 9.99995 is 99999.5 ticks, and rounding to even carries into the whole part, giving 100000
    // ticks, that is 10.0000.
    QTest::newRow("text rounding carry")  << QVariant(u"9.99995"_s)                        << true  << qint64(100000);
    // The exact qint64 limits written as text are accepted. The extra 0.00005 on the max row is
    // 5807.5 in the last four digits, which rounds to even 5808, beyond MaxTicks, so rounding
    // itself must be checked for overflow.
    QTest::newRow("text type max")        << QVariant(u"922337203685477.5807"_s)           << true  << MaxTicks;
    QTest::newRow("text type min")        << QVariant(u"-922337203685477.5808"_s)          << true  << MinTicks;
    QTest::newRow("text beyond max")      << QVariant(u"922337203685477.5808"_s)           << false << qint64(0);
    QTest::newRow("text rounds past max") << QVariant(u"922337203685477.58075"_s)          << false << qint64(0);
    // 23 digits cannot fit in qint64 at any scale and must fail rather than wrap.
    QTest::newRow("text 23 digits")       << QVariant(u"99999999999999999999999"_s)        << false << qint64(0);
    // Only a point is accepted as decimal separator; comma decimals, grouping, exponents and
    // currency symbols are all rejected.
    QTest::newRow("text comma decimal")   << QVariant(u"1234,56"_s)                        << false << qint64(0);
    QTest::newRow("text grouping")        << QVariant(u"1,234.56"_s)                       << false << qint64(0);
    QTest::newRow("text exponent")        << QVariant(u"1e3"_s)                            << false << qint64(0);
    QTest::newRow("text letters")         << QVariant(u"abc"_s)                            << false << qint64(0);
    QTest::newRow("text symbol")          << QVariant(u"R$ 10.00"_s)                       << false << qint64(0);
    // Text that has no digit or has two points is rejected instead of being read as zero.
    QTest::newRow("text empty")           << QVariant(u""_s)                               << false << qint64(0);
    QTest::newRow("text sign only")       << QVariant(u"-"_s)                              << false << qint64(0);
    QTest::newRow("text point only")      << QVariant(u"."_s)                              << false << qint64(0);
    QTest::newRow("text two points")      << QVariant(u"1.2.3"_s)                          << false << qint64(0);
    // A null variant and a typed double variant with no value are both rejected rather than read
    // as 0.
    QTest::newRow("null")                 << QVariant()                                    << false << qint64(0);
    QTest::newRow("SQL null double")      << QVariant(QMetaType::fromType<double>())       << false << qint64(0);
    // bool and date variants are refused even though QVariant can convert them to numbers.
    QTest::newRow("bool")                 << QVariant(true)                                << false << qint64(0);
    QTest::newRow("date")                 << QVariant(QDate(2026, 1, 1))                   << false << qint64(0);
    // A variant already holding Currency passes its ticks through unchanged: -125 stays -125.
    QTest::newRow("Currency")             << QVariant::fromValue(Currency::FromTicks(-125)) << true << qint64(-125);
}

// TryFromVariant and FromVariant must agree: the same ticks on success, and an empty optional
// exactly when FromVariant throws ComponentError.
void TstUtilities::currencyFromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(qint64, ticks);

    const auto result = Currency::TryFromVariant(value);
    QCOMPARE(result.has_value(), ok);
    if (ok) {
        QCOMPARE(result->Ticks(), ticks);
        QCOMPARE(Currency::FromVariant(value).Ticks(), ticks);
    } else {
        QVERIFY_THROWS_EXCEPTION(ComponentError, Currency::FromVariant(value));
    }
}

// The thrown message must quote the rejected input; QVERIFY2 prints the actual message when it
// does not.
void TstUtilities::currencyFailureNamesTheValue()
{
    try {
        Currency::FromVariant(u"1234,56"_s);
        QFAIL("no exception");
    } catch (const ComponentError& error) {
        QVERIFY2(error.Message().contains(u"1234,56"_s), qPrintable(error.Message()));
    }
}

// ToString always writes four decimals and a minus sign only for negatives, so -1 tick is -0.0001.
// MinTicks, whose magnitude is one more than MaxTicks, must still render exactly.
void TstUtilities::currencyToString_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QString>("text");

    // name                  ticks            text
    QTest::newRow("zero")     << qint64(0)       << u"0.0000"_s;
    QTest::newRow("negative") << qint64(-125000) << u"-12.5000"_s;
    QTest::newRow("-1 tick")  << qint64(-1)      << u"-0.0001"_s;
    QTest::newRow("max")      << MaxTicks        << u"922337203685477.5807"_s;
    QTest::newRow("min")      << MinTicks        << u"-922337203685477.5808"_s;
}

void TstUtilities::currencyToString()
{
    QFETCH(qint64, ticks);
    QFETCH(QString, text);

    const Currency value = Currency::FromTicks(ticks);
    QCOMPARE(value.ToString(), text);
    // Parsing the produced text must give back the same value, so ToString and TryFromText are
    // inverse over the whole range.
    QVERIFY(Currency::TryFromText(text) == value);
}

// FormatSqlNumber keeps at least two decimals and drops trailing zeros beyond that: 12.5 gives
// 12.50, 30.8767 stays, text 1.2340 gives 1.234 and 1234.5600 gives 1234.56. Null and unparsable
// text throw.
void TstUtilities::formatSqlNumber_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected"); // null: must throw

    // name                    value                                                  expected
    QTest::newRow("int")        << QVariant(10)                                        << u"10.00"_s;
    QTest::newRow("zero")       << QVariant(0)                                         << u"0.00"_s;
    QTest::newRow("one decimal")<< QVariant(12.5)                                      << u"12.50"_s;
    QTest::newRow("four")       << QVariant(30.8767)                                   << u"30.8767"_s;
    QTest::newRow("negative")   << QVariant(-0.5)                                      << u"-0.50"_s;
    QTest::newRow("three")      << QVariant(u"1.2340"_s)                               << u"1.234"_s;
    QTest::newRow("ODBC text")  << QVariant(u"1234.5600"_s)                            << u"1234.56"_s;
    QTest::newRow("big double") << QVariant(1234567.89)                                << u"1234567.89"_s;
    QTest::newRow("Currency")   << QVariant::fromValue(Currency::FromTicks(-1))        << u"-0.0001"_s;
    QTest::newRow("min")        << QVariant::fromValue(Currency::FromTicks(MinTicks))  << u"-922337203685477.5808"_s;
    QTest::newRow("null")       << QVariant()                                          << QString();
    QTest::newRow("comma text") << QVariant(u"1234,56"_s)                              << QString();
    QTest::newRow("letters")    << QVariant(u"abc"_s)                                  << QString();
}

void TstUtilities::formatSqlNumber()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);

    const SqlFormatUtility& format = SqlFormatUtility::Instance();
    // Null expected marks rows where FormatSqlNumber must throw; empty text is never an expected
    // result in this table.
    if (expected.isNull())
        QVERIFY_THROWS_EXCEPTION(ComponentError, format.FormatSqlNumber(value));
    else
        QCOMPARE(format.FormatSqlNumber(value), expected);
}

// FormatSqlDate accepts only dd/MM/yyyy, optionally followed by HH:mm:ss and then an optional
// three-digit .zzz, and writes ISO yyyy-MM-ddTHH:mm:ss. Milliseconds stay only when nonzero, with
// padding kept (.050), while .000 is dropped.
void TstUtilities::formatSqlDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // null: must throw

    // name                        text                                expected
    QTest::newRow("date")           << u"01/02/2026"_s              << u"2026-02-01T00:00:00"_s;
    QTest::newRow("seconds")        << u"29/02/2024 08:05:03"_s     << u"2024-02-29T08:05:03"_s;
    QTest::newRow("milliseconds")   << u"28/02/2026 23:59:59.997"_s << u"2026-02-28T23:59:59.997"_s;
    QTest::newRow("ms padded")      << u"31/12/2026 10:00:00.050"_s << u"2026-12-31T10:00:00.050"_s;
    QTest::newRow("zero ms")        << u"01/02/2026 00:00:00.000"_s << u"2026-02-01T00:00:00"_s;
    // The output must still show 00:00:00 on a day whose local midnight falls in a daylight-saving
    // gap.
    QTest::newRow("DST gap day")    << u"04/11/2018"_s              << u"2018-11-04T00:00:00"_s;
    // Rows from here fail on format or calendar: month first, ISO forms, impossible days such as
    // 31 February or 29 February 2025, day zero, one- or two-digit fields, dashes, a leading
    // space, missing seconds, hour 24, and one-digit or comma milliseconds.
    QTest::newRow("month first")    << u"12/31/2026"_s              << QString();
    QTest::newRow("ISO date")       << u"2026-01-01"_s              << QString();
    QTest::newRow("ISO date-time")  << u"2026-01-01T00:00:00"_s     << QString();
    QTest::newRow("31 February")    << u"31/02/2026"_s              << QString();
    QTest::newRow("29 Feb non-leap")<< u"29/02/2025"_s              << QString();
    QTest::newRow("day zero")       << u"00/01/2026"_s              << QString();
    QTest::newRow("empty")          << u""_s                        << QString();
    QTest::newRow("short day")      << u"1/02/2026"_s               << QString();
    QTest::newRow("short year")     << u"01/02/26"_s                << QString();
    QTest::newRow("dashes")         << u"01-02-2026"_s              << QString();
    QTest::newRow("leading space")  << u" 01/02/2026"_s             << QString();
    QTest::newRow("no seconds")     << u"01/02/2026 10:00"_s        << QString();
    QTest::newRow("hour 24")        << u"01/02/2026 24:00:00"_s     << QString();
    QTest::newRow("short ms")       << u"01/02/2026 10:00:00.5"_s   << QString();
    QTest::newRow("comma ms")       << u"01/02/2026 10:00:00,500"_s << QString();
}

// On failure the message must contain the input in single quotes, so an empty input must still
// produce '' in the text.
void TstUtilities::formatSqlDate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const SqlFormatUtility& format = SqlFormatUtility::Instance();
    if (!expected.isNull()) {
        QCOMPARE(format.FormatSqlDate(text), expected);
        return;
    }
    try {
        format.FormatSqlDate(text);
        QFAIL("no exception");
    } catch (const ComponentError& error) {
        QVERIFY2(error.Message().contains(u'\'' + text + u'\''), qPrintable(error.Message()));
    }
}

// DateText writes dd/MM/yyyy, adds the time only when it is not midnight, and adds .zzz only when
// milliseconds are nonzero; 7 ms is padded to .007. An invalid date-time gives empty text.
void TstUtilities::dateText_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    // name                          value                              expected
    QTest::newRow("midnight")          << Utc(2026, 2, 1)                << u"01/02/2026"_s;
    QTest::newRow("day first")         << Utc(2026, 4, 3)                << u"03/04/2026"_s;
    QTest::newRow("seconds")           << Utc(2026, 2, 1, 13, 5, 9)      << u"01/02/2026 13:05:09"_s;
    QTest::newRow("milliseconds")      << Utc(2026, 2, 1, 13, 5, 9, 7)   << u"01/02/2026 13:05:09.007"_s;
    QTest::newRow("1 ms past midnight")<< Utc(2026, 2, 1, 0, 0, 0, 1)    << u"01/02/2026 00:00:00.001"_s;
    // Midnight and 00:30 of this day don't exist in Sao Paulo local time.
    QTest::newRow("DST gap midnight")  << Utc(2018, 11, 4)               << u"04/11/2018"_s;
    QTest::newRow("DST gap 00:30")     << Utc(2018, 11, 4, 0, 30)        << u"04/11/2018 00:30:00"_s;
    QTest::newRow("invalid")           << QDateTime()                    << QString();
}

// Round trip: the produced text must parse back to a UTC date-time with the same date and time.
// The invalid row returns early because its empty text has nothing to parse.
void TstUtilities::dateText()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);

    QCOMPARE(DateUtility::DateText(value), expected);
    if (expected.isEmpty())
        return;
    const auto parsed = DateUtility::ParseDateText(expected);
    QVERIFY(parsed);
    QCOMPARE(parsed->timeSpec(), Qt::UTC);
    QCOMPARE(parsed->date(), value.date());
    QCOMPARE(parsed->time(), value.time());
    // The QDate overload must produce just the date part, the first ten characters of dd/MM/yyyy.
    QCOMPARE(DateUtility::DateText(value.date()), expected.left(10));
}

// From a month's first day, PeriodEndDate gives that month's last day at 23:59:59.997. Leap years
// follow the century rule: 1900 is not leap, 2000 is. December checks the month that ends a year,
// and an invalid date throws.
void TstUtilities::periodEndDate_data()
{
    QTest::addColumn<QDate>("firstDay");
    QTest::addColumn<QString>("expected"); // null: must throw

    // name                     firstDay             expected
    QTest::newRow("Feb leap")     << QDate(2024, 2, 1)  << u"29/02/2024 23:59:59.997"_s;
    QTest::newRow("Feb non-leap") << QDate(2026, 2, 1)  << u"28/02/2026 23:59:59.997"_s;
    QTest::newRow("Feb 1900")     << QDate(1900, 2, 1)  << u"28/02/1900 23:59:59.997"_s;
    QTest::newRow("Feb 2000")     << QDate(2000, 2, 1)  << u"29/02/2000 23:59:59.997"_s;
    QTest::newRow("December")     << QDate(2025, 12, 1) << u"31/12/2025 23:59:59.997"_s;
    QTest::newRow("April")        << QDate(2026, 4, 1)  << u"30/04/2026 23:59:59.997"_s;
    QTest::newRow("invalid")      << QDate()            << QString();
}

void TstUtilities::periodEndDate()
{
    QFETCH(QDate, firstDay);
    QFETCH(QString, expected);

    const DateUtility& dates = DateUtility::Instance();
    if (expected.isNull()) {
        QVERIFY_THROWS_EXCEPTION(ComponentError, dates.PeriodEndDate(firstDay));
        return;
    }
    const QDateTime end = dates.PeriodEndDate(firstDay);
    // The result must be UTC, not only show the right text.
    QCOMPARE(end.timeSpec(), Qt::UTC);
    QCOMPARE(DateUtility::DateText(end), expected);
}

// FieldText gives plain text with null as empty. QuotedText doubles each single quote without
// adding enclosing quotes. BareValue gives a SQL literal: NULL for null, digits as they are for
// numeric types and for text that is an optional minus, digits and an optional fraction with
// digits, and otherwise the quoted text inside single quotes.
void TstUtilities::fieldQuotedBare_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<QString>("bare");

    // Only single quotes are doubled; semicolons, comment markers, CR, LF and ] pass through
    // unchanged.
    const QString sqlLooking = u"x'; DROP TABLE t; --\r\n]"_s;

    // name                     value                                              field                          quoted                          bare
    QTest::newRow("quote")        << QVariant(u"D'ÁVILA"_s)                          << u"D'ÁVILA"_s                << u"D''ÁVILA"_s                << u"'D''ÁVILA'"_s;
    // Two quotes become four when doubled, and six once BareValue adds the enclosing pair.
    QTest::newRow("only quotes")  << QVariant(u"''"_s)                               << u"''"_s                     << u"''''"_s                    << u"''''''"_s;
    QTest::newRow("SQL-looking")  << QVariant(sqlLooking)                            << sqlLooking                  << u"x''; DROP TABLE t; --\r\n]"_s << u"'x''; DROP TABLE t; --\r\n]'"_s;
    // Null and empty text differ only in BareValue: NULL against ''.
    QTest::newRow("null")         << QVariant()                                      << u""_s                       << u""_s                        << u"NULL"_s;
    QTest::newRow("SQL null int") << QVariant(QMetaType::fromType<int>())           << u""_s                       << u""_s                        << u"NULL"_s;
    QTest::newRow("empty text")   << QVariant(u""_s)                                 << u""_s                       << u""_s                        << u"''"_s;
    QTest::newRow("number text")  << QVariant(u"123"_s)                              << u"123"_s                    << u"123"_s                     << u"123"_s;
    QTest::newRow("decimal text") << QVariant(u"-1.5"_s)                             << u"-1.5"_s                   << u"-1.5"_s                    << u"-1.5"_s;
    // Text that is not a plain signed decimal, such as 12a, 12., +1 or 1,5, is quoted even where
    // it looks numeric.
    QTest::newRow("12a")          << QVariant(u"12a"_s)                              << u"12a"_s                    << u"12a"_s                     << u"'12a'"_s;
    QTest::newRow("trailing dot") << QVariant(u"12."_s)                              << u"12."_s                    << u"12."_s                     << u"'12.'"_s;
    QTest::newRow("plus sign")    << QVariant(u"+1"_s)                               << u"+1"_s                     << u"+1"_s                      << u"'+1'"_s;
    QTest::newRow("comma text")   << QVariant(u"1,5"_s)                              << u"1,5"_s                    << u"1,5"_s                     << u"'1,5'"_s;
    // Doubles print without exponent and without binary noise, -0.0 prints as 0, and float 0.1
    // prints as 0.1 rather than its widened double digits.
    QTest::newRow("double")       << QVariant(1234567.89)                            << u"1234567.89"_s             << u"1234567.89"_s              << u"1234567.89"_s;
    QTest::newRow("double half")  << QVariant(0.5)                                   << u"0.5"_s                    << u"0.5"_s                     << u"0.5"_s;
    QTest::newRow("double small") << QVariant(0.0001)                                << u"0.0001"_s                 << u"0.0001"_s                  << u"0.0001"_s;
    QTest::newRow("double -0")    << QVariant(-0.0)                                  << u"0"_s                      << u"0"_s                       << u"0"_s;
    QTest::newRow("float 0.1")    << QVariant(0.1f)                                  << u"0.1"_s                    << u"0.1"_s                     << u"0.1"_s;
    QTest::newRow("int")          << QVariant(-42)                                   << u"-42"_s                    << u"-42"_s                     << u"-42"_s;
    // Integers print all their digits, including the qint64 minimum.
    QTest::newRow("qint64 min")   << QVariant(MinTicks)                              << u"-9223372036854775808"_s   << u"-9223372036854775808"_s    << u"-9223372036854775808"_s;
    QTest::newRow("bool")         << QVariant(true)                                  << u"1"_s                      << u"1"_s                       << u"1"_s;
    // Currency uses the same two-minimum-decimals form as FormatSqlNumber: 100000 ticks give
    // 10.00.
    QTest::newRow("Currency")     << QVariant::fromValue(Currency::FromTicks(100000)) << u"10.00"_s                 << u"10.00"_s                   << u"10.00"_s;
    // A byte array is read as UTF-8 text and quoted like a string.
    QTest::newRow("UTF-8 bytes")  << QVariant("São"_ba)                              << u"São"_s                    << u"São"_s                     << u"'São'"_s;
    // Dates use the DateText form and are quoted, including a day with a daylight-saving gap and a
    // value with milliseconds.
    QTest::newRow("date")         << QVariant(QDate(2026, 2, 1))                     << u"01/02/2026"_s             << u"01/02/2026"_s              << u"'01/02/2026'"_s;
    QTest::newRow("DST gap")      << QVariant(Utc(2018, 11, 4))                      << u"04/11/2018"_s             << u"04/11/2018"_s              << u"'04/11/2018'"_s;
    QTest::newRow("date-time ms") << QVariant(Utc(2026, 2, 28, 23, 59, 59, 997))     << u"28/02/2026 23:59:59.997"_s << u"28/02/2026 23:59:59.997"_s << u"'28/02/2026 23:59:59.997'"_s;
}

void TstUtilities::fieldQuotedBare()
{
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QString, quoted);
    QFETCH(QString, bare);

    QCOMPARE(SqlFormatUtility::FieldText(value), field);
    QCOMPARE(SqlFormatUtility::QuotedText(value), quoted);
    QCOMPARE(SqlFormatUtility::BareValue(value), bare);
}

// Each part is the total divided by parts, truncated toward zero to `decimals` places. The
// leftover goes to the first part when where is 1, or the last when 2. For 100.00/3 the share is
// 33.33, the leftover is 0.01, and the first part is 33.34. Whole leftover units spread one per
// part away from the holder, so 200/3 gives 66.67, 66.67, 66.66. A sub-unit remainder stays on the
// holder: 123.4567/4 gives 30.86 plus 0.0167, which is 30.8767.
void TstUtilities::splitAmount_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<short>("parts");
    QTest::addColumn<short>("decimals");
    QTest::addColumn<short>("where");
    QTest::addColumn<QStringList>("expected");

    // name                        total           parts       decimals    where       expected
    QTest::newRow("100/3")          << u"100.00"_s  << short(3) << short(2) << short(1) << QStringList{u"33.34"_s, u"33.33"_s, u"33.33"_s};
    QTest::newRow("200/3")          << u"200.00"_s  << short(3) << short(2) << short(1) << QStringList{u"66.67"_s, u"66.67"_s, u"66.66"_s};
    QTest::newRow("0.05/2")         << u"0.05"_s    << short(2) << short(2) << short(1) << QStringList{u"0.03"_s, u"0.02"_s};
    QTest::newRow("-100/3")         << u"-100.00"_s << short(3) << short(2) << short(1) << QStringList{u"-33.34"_s, u"-33.33"_s, u"-33.33"_s};
    QTest::newRow("residue first")  << u"123.4567"_s << short(4) << short(2) << short(1) << QStringList{u"30.8767"_s, u"30.86"_s, u"30.86"_s, u"30.86"_s};
    QTest::newRow("100/3 at end")   << u"100.00"_s  << short(3) << short(2) << short(2) << QStringList{u"33.33"_s, u"33.33"_s, u"33.34"_s};
    QTest::newRow("200/3 at end")   << u"200.00"_s  << short(3) << short(2) << short(2) << QStringList{u"66.66"_s, u"66.67"_s, u"66.67"_s};
    QTest::newRow("residue last")   << u"123.4567"_s << short(4) << short(2) << short(2) << QStringList{u"30.86"_s, u"30.86"_s, u"30.86"_s, u"30.8767"_s};
    // Negative totals truncate toward zero and push the leftover away from zero: -0.05/2 gives
    // -0.02 and -0.03.
    QTest::newRow("-0.05/2 at end") << u"-0.05"_s   << short(2) << short(2) << short(2) << QStringList{u"-0.02"_s, u"-0.03"_s};
    QTest::newRow("whole units")    << u"10"_s      << short(3) << short(0) << short(1) << QStringList{u"4"_s, u"3"_s, u"3"_s};
    // With a total smaller than parts units, the share is 0 and the two leftover units go one each
    // to the first two parts.
    QTest::newRow("less than parts")<< u"0.02"_s    << short(3) << short(2) << short(1) << QStringList{u"0.01"_s, u"0.01"_s, u"0"_s};
    // One part receives the whole total, keeping its four decimals despite `decimals` being 2.
    QTest::newRow("one part")       << u"7.1234"_s  << short(1) << short(2) << short(2) << QStringList{u"7.1234"_s};
}

void TstUtilities::splitAmount()
{
    QFETCH(QString, total);
    QFETCH(short, parts);
    QFETCH(short, decimals);
    QFETCH(short, where);
    QFETCH(QStringList, expected);

    QList<Currency> expectedValues;
    for (const QString& text : expected)
        expectedValues << Money(text);
    const auto result = AmountSplitUtility::Instance().SplitAmount(Money(total), parts, decimals, where);
    QCOMPARE(MoneyTexts(result), MoneyTexts(expectedValues));
}

// The rows mark the invalid arguments: parts below 1, decimals outside 0 to 4, and where other
// than 1 or 2.
void TstUtilities::splitAmountRejects_data()
{
    QTest::addColumn<short>("parts");
    QTest::addColumn<short>("decimals");
    QTest::addColumn<short>("where");

    // name                  parts        decimals     where
    QTest::newRow("0 parts")    << short(0)  << short(2)  << short(1);
    QTest::newRow("-1 parts")   << short(-1) << short(2)  << short(1);
    QTest::newRow("5 decimals") << short(3)  << short(5)  << short(1);
    QTest::newRow("-1 decimals")<< short(3)  << short(-1) << short(1);
    QTest::newRow("where 0")    << short(3)  << short(2)  << short(0);
    QTest::newRow("where 3")    << short(3)  << short(2)  << short(3);
}

void TstUtilities::splitAmountRejects()
{
    QFETCH(short, parts);
    QFETCH(short, decimals);
    QFETCH(short, where);

    QVERIFY_THROWS_EXCEPTION(ComponentError,
                             AmountSplitUtility::Instance().SplitAmount(Money(u"100.00"_s), parts, decimals, where));
}

// Over random totals (negative, with four decimals, at the type's limits) and
// part counts: the parts add up to the total exactly; apart from the residue
// holder each is the truncated share or one unit more, the extras sitting next
// to the holder; the holder differs by less than two units.
void TstUtilities::splitAmountProperties()
{
    // A fixed seed makes every run draw the same cases; the context string identifies a failing
    // one.
    QRandomGenerator random(20240521);
    const AmountSplitUtility& splitter = AmountSplitUtility::Instance();

    for (int round = 0; round < 4000; ++round) {
        qint64 ticks = 0;
        // The totals rotate through four ranges: up to ±10000 units, up to ±1e15 ticks, and within
        // 1e6 ticks of each qint64 limit, where sums and shares come near overflow.
        switch (round % 4) {
        case 0: ticks = random.bounded(qint64(-100000000), qint64(100000000)); break;
        case 1: ticks = random.bounded(qint64(-1000000000000000), qint64(1000000000000000)); break;
        case 2: ticks = MaxTicks - random.bounded(qint64(1000000)); break;
        case 3: ticks = MinTicks + random.bounded(qint64(1000000)); break;
        }
        // bounded excludes its upper end, so parts is 1 to 50, decimals 0 to 4 and where 1 or 2.
        const auto parts = short(random.bounded(1, 51));
        const auto decimals = short(random.bounded(0, 5));
        const auto where = short(random.bounded(1, 3));
        const QString context = u"total %1 parts %2 decimals %3 where %4"_s.arg(ticks).arg(parts).arg(decimals).arg(where);

        // Ticks per smallest unit at `decimals`: 4 decimals give 1, 2 give 100, 0 give 10000.
        qint64 unit = 1;
        for (int i = decimals; i < 4; ++i)
            unit *= 10;
        // C++ division truncates toward zero, matching the split for negatives: ticks -1000000,
        // parts 3 and unit 100 give -1000000 / 300 = -3333, times 100 = -333300. parts × unit is
        // at most 50 × 10000, so it cannot overflow.
        const qint64 share = ticks / (parts * unit) * unit; // the share truncated to `decimals`
        // One unit with the sign of the total, so extras move the parts away from zero.
        const qint64 step = ticks < 0 ? -unit : unit;

        const QList<Currency> result = splitter.SplitAmount(Currency::FromTicks(ticks), parts, decimals, where);
        QVERIFY2(result.size() == parts, qPrintable(context));

        quint64 sum = 0; // wraps instead of overflowing if a part were wrong
        bool extraAllowed = true;
        for (qsizetype n = 0; n < parts; ++n) {
            // Visits the parts from the residue holder outward, whether it is the first or the
            // last, so n == 0 is always the holder.
            const qsizetype index = where == 1 ? n : parts - 1 - n;
            const qint64 part = result[index].Ticks();
            sum += quint64(part);
            if (n == 0) {
                // The residue holder: share, plus possibly one unit, plus less than one unit.
                const qint64 beyond = part - share;
                // For 100.00/3 with where 1, the share is 333300 and the holder 333400, so beyond
                // is 100, one step, inside the allowed range.
                QVERIFY2(ticks < 0 ? (beyond <= 0 && beyond > 2 * step) : (beyond >= 0 && beyond < 2 * step),
                         qPrintable(context));
                // A part next to the holder may carry an extra unit only if the holder itself took
                // at least one whole unit.
                extraAllowed = ticks < 0 ? beyond <= step : beyond >= step;
                continue;
            }
            const bool extra = part == share + step;
            QVERIFY2(part == share || (extra && extraAllowed), qPrintable(context));
            // Each extra must follow another one, so the extras form one unbroken run starting at
            // the holder.
            extraAllowed = extra;
        }
        // The unsigned sum is compared modulo 2^64, which is exact because correct parts add up to
        // ticks itself.
        QVERIFY2(sum == quint64(ticks), qPrintable(context));
    }
}

// Digits accepts text of decimal digits only, allowing leading zeros and surrounding spaces;
// Refused rejects all text. For other types both policies accept ints, whole doubles and whole
// Currency, and reject fractions, NaN, bool and values outside qint64 such as quint64 max or 2^63.
// Twenty digits exceed the 19 that qint64 can hold.
void TstUtilities::wholeNumber_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("asDigits"); // a qint64, or null for nothing
    QTest::addColumn<QVariant>("refused");  // the same, with text refused

    const QVariant none;
    // Builds qint64 variants, the same type that `shown` produces from a result, so table cells
    // and results compare as like values.
    const auto n = [](qint64 v) { return QVariant(v); };
    // name                         value                                             asDigits           refused
    QTest::newRow("null")           << QVariant()                                     << none            << none;
    QTest::newRow("int")            << QVariant(55)                                   << n(55)           << n(55);
    QTest::newRow("negative")       << QVariant(qint64(-3))                           << n(-3)           << n(-3);
    QTest::newRow("qint64 max")     << QVariant(MaxTicks)                             << n(MaxTicks)     << n(MaxTicks);
    QTest::newRow("quint64 max")    << QVariant(std::numeric_limits<quint64>::max())  << none            << none;
    QTest::newRow("whole double")   << QVariant(3.0)                                  << n(3)            << n(3);
    QTest::newRow("fraction")       << QVariant(3.5)                                  << none            << none;
    QTest::newRow("2^63 double")    << QVariant(9223372036854775808.0)                << none            << none;
    QTest::newRow("NaN")            << QVariant(std::numeric_limits<double>::quiet_NaN()) << none        << none;
    QTest::newRow("whole money")    << QVariant::fromValue(Money(u"12"_s))            << n(12)           << n(12);
    QTest::newRow("money cents")    << QVariant::fromValue(Money(u"12.01"_s))         << none            << none;
    QTest::newRow("digits")         << QVariant(u"0055"_s)                            << n(55)           << none;
    QTest::newRow("padded digits")  << QVariant(u" 55  "_s)                           << n(55)           << none;
    QTest::newRow("signed text")    << QVariant(u"-5"_s)                              << none            << none;
    QTest::newRow("decimal text")   << QVariant(u"5.0"_s)                             << none            << none;
    QTest::newRow("long digits")    << QVariant(u"99999999999999999999"_s)            << none            << none;
    QTest::newRow("empty text")     << QVariant(u""_s)                                << none            << none;
    QTest::newRow("bool")           << QVariant(true)                                 << none            << none;
}

void TstUtilities::wholeNumber()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, asDigits);
    QFETCH(QVariant, refused);
    // Maps an empty optional to a null variant, matching how the table marks no value.
    const auto shown = [](std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); };
    QCOMPARE(shown(WholeNumber::Read(value, WholeNumber::TextPolicy::Digits)), asDigits);
    QCOMPARE(shown(WholeNumber::Read(value, WholeNumber::TextPolicy::Refused)), refused);
}

// Runs the suite with a QCoreApplication and no GUI. The .moc include that follows is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstUtilities)
#include "tst_utilities.moc"
