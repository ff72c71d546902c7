// Values of every kind the database can hand back, written as the generators
// write them: whatever the value, the text is one T-SQL literal, number or
// NULL by the tool's own tokenizer, so no value can end a statement.
#include "ComponentError.h"
#include "Currency.h"
#include "DateUtility.h"
#include "FuzzSupport.h"
#include "SqlFormatUtility.h"
#include "TsqlAdapter.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;
using TsqlAdapter::TokenKind;

namespace {

// The first byte picks the kind; the rest is the value.
QVariant Value(FuzzReader& in)
{
    switch (in.Take<std::uint8_t>() % 16) {
    case 0:
        return in.Rest();
    case 1:
        return QVariant();
    case 2:
        return QString();
    case 3:
        return in.Take<double>(); // raw bits: NaN, infinities, subnormals
    case 4:
        return in.Rest().toDouble(); // "1e-310", "-0", "inf" and the like
    case 5:
        return in.Take<float>();
    case 6:
        return in.Take<qint64>();
    case 7:
        return in.Take<quint64>();
    case 8:
        return in.Take<int>();
    case 9:
        return bool(in.Take<std::uint8_t>() & 1);
    case 10: {
        // Any Julian day Qt takes, far outside what SQL Server holds.
        const QDate date = QDate::fromJulianDay(in.Take<qint64>() % (qint64(1) << 40));
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(in.Take<std::uint32_t>() % 86400000));
        return DateUtility::MakeDateTime(date, time);
    }
    case 11:
        return QDate::fromJulianDay(in.Take<qint64>() % (qint64(1) << 40));
    case 12:
        return QTime::fromMSecsSinceStartOfDay(int(in.Take<std::uint32_t>() % 86400000));
    case 13: {
        const QString rest = in.Rest();
        return rest.toUtf8();
    }
    case 14:
        return QVariant::fromValue(Currency::FromTicks(in.Take<qint64>()));
    default:
        return in.Rest().toLongLong();
    }
}

// The kinds of the tokens of a text, whitespace included.
QList<TokenKind> Kinds(const QString& sql)
{
    QList<TokenKind> kinds;
    for (const auto& token : TsqlAdapter::Tokenize(sql))
        kinds << token.kind;
    return kinds;
}

// One '...' literal, closed: inside, every quote is doubled.
bool IsOneString(const QString& sql)
{
    if (Kinds(sql) != QList<TokenKind>{TokenKind::String} || sql.size() < 2 || !sql.endsWith(u'\''))
        return false;
    for (qsizetype i = 1; i < sql.size() - 1; ++i) {
        if (sql[i] == u'\'' && sql[++i] != u'\'')
            return false;
    }
    return true;
}

// NULL, one literal or one number, a minus sign allowed before the number.
bool IsOneBareValue(const QString& sql)
{
    const auto tokens = TsqlAdapter::Tokenize(sql);
    if (tokens.size() == 1 && tokens[0].kind == TokenKind::Word)
        return sql == u"NULL"_s;
    if (tokens.size() == 1 && tokens[0].kind == TokenKind::String)
        return IsOneString(sql);
    if (tokens.size() == 1 && tokens[0].kind == TokenKind::Number)
        return true;
    return tokens.size() == 2 && sql.startsWith(u'-') && tokens[1].kind == TokenKind::Number;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzReader in(data, size);
    const QVariant value = Value(in);
    const QByteArray shown = Shown(value.isValid() ? QString::fromLatin1(value.typeName()) + u": "_s + value.toString()
                                                   : u"(invalid)"_s);
    const SqlFormatUtility& format = SqlFormatUtility::Instance();

    const QString field = SqlFormatUtility::FieldText(value);
    const QString quoted = SqlFormatUtility::QuotedText(value);
    FUZZ_CHECK(quoted == QString(field).replace(u'\'', u"''"_s), "%s: quoted %s", shown.constData(),
               Shown(quoted).constData());
    FUZZ_CHECK(IsOneString(u'\'' + quoted + u'\''), "%s: quoted %s", shown.constData(), Shown(quoted).constData());

    const QString bare = SqlFormatUtility::BareValue(value);
    FUZZ_CHECK(IsOneBareValue(bare), "%s: bare %s", shown.constData(), Shown(bare).constData());

    try {
        const QString number = format.FormatSqlNumber(value);
        static const QRegularExpression money(u"^-?[0-9]+\\.[0-9]{2,4}$"_s);
        FUZZ_CHECK(money.match(number).hasMatch() && IsOneBareValue(number), "%s: number %s", shown.constData(),
                   Shown(number).constData());
        FUZZ_CHECK(Currency::TryFromText(number) == Currency::FromVariant(value), "%s: number %s reads back otherwise",
                   shown.constData(), Shown(number).constData());
    } catch (const ComponentError&) {
        // Null or not a number: documented to throw.
    }

    try {
        const QString date = format.FormatSqlDate(field);
        static const QRegularExpression iso(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{3})?$"_s);
        FUZZ_CHECK(iso.match(date).hasMatch() && IsOneString(u'\'' + date + u'\''), "%s: date %s",
                   shown.constData(), Shown(date).constData());
    } catch (const ComponentError&) {
        // Not a date text: documented to throw.
    }
    return 0;
}
