#include "SqlFormatUtility.h"

#include "ComponentError.h"
#include "Currency.h"
#include "DateUtility.h"
#include "DigitWriter.h"
#include "WholeNumber.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// Shortest text that reads back as the same value, with a point. Fixed notation
// for the magnitudes money and quantities take; the exponent form only for the
// extremes, where fixed would run to hundreds of digits.
template<typename Floating>
QString FloatingText(Floating value)
{
    if (value == 0)
        return u"0"_s; // also -0
    if (!std::isfinite(value))
        return std::isnan(value) ? u"NaN"_s : (value < 0 ? u"-Infinity"_s : u"Infinity"_s);
    const Floating magnitude = std::fabs(value);
    const auto format = magnitude >= Floating(1e-5) && magnitude < Floating(1e16)
                            ? std::chars_format::fixed
                            : std::chars_format::scientific;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    Q_ASSERT(result.ec == std::errc());
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A whole number's digits appended, with no string of its own.
template<typename Integer>
void AppendInteger(QString& script, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Q_ASSERT(result.ec == std::errc());
    script.append(QLatin1StringView(buffer, result.ptr - buffer));
}

// "-12.5000" as "-12.50": four decimals, trailing zeros dropped down to two.
void AppendMoney(QString& script, Currency value)
{
    // Through the unsigned magnitude: -qint64 min would overflow.
    const quint64 magnitude = value.Ticks() < 0 ? 0 - quint64(value.Ticks()) : quint64(value.Ticks());
    const quint64 scale = quint64(Currency::Scale);
    if (value.Ticks() < 0)
        script.append(u'-');
    AppendInteger(script, magnitude / scale);
    quint64 fraction = magnitude % scale;
    int decimals = 4;
    while (decimals > 2 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    const qsizetype start = script.size();
    script.resize(start + 1 + decimals);
    DigitWriter out(script, start);
    out.Char(u'.');
    out.Digits(int(fraction), decimals);
}

QString MoneyText(Currency value)
{
    QString text;
    AppendMoney(text, value);
    return text;
}

bool IsNumericType(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Currency>())
        return true;
    if (WholeNumber::IsIntegerType(value))
        return true;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return true;
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    case QMetaType::Float:
        return std::isfinite(value.toFloat());
    default:
        return false;
    }
}

// ^-?[0-9]+(\.[0-9]+)?$
bool IsPlainNumberText(QStringView text)
{
    qsizetype pos = text.startsWith(u'-') ? 1 : 0;
    auto digitRun = [&] {
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
            ++pos;
        return pos > start;
    };
    if (!digitRun())
        return false;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        if (!digitRun())
            return false;
    }
    return pos == text.size();
}

} // namespace

SqlFormatUtility& SqlFormatUtility::Instance()
{
    static SqlFormatUtility instance;
    return instance;
}

QString SqlFormatUtility::FormatSqlDate(const QString& dateText) const
{
    const auto value = DateUtility::ParseDateText(dateText);
    if (!value)
        throw ComponentError(
            u"Data inválida: '%1' (esperado dd/MM/aaaa, dd/MM/aaaa HH:mm:ss ou dd/MM/aaaa HH:mm:ss.zzz)."_s.arg(
                dateText));
    // The parsed text had a four-digit year, so every field has a fixed width.
    QString text;
    DigitWriter::AppendDateTime(text, value->date(), value->time(), DigitWriter::DateOrder::Iso, u'T');
    return text;
}

QString SqlFormatUtility::FormatSqlNumber(const QVariant& value) const
{
    return MoneyText(Currency::FromVariant(value));
}

QString SqlFormatUtility::FieldText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.metaType() == QMetaType::fromType<Currency>())
        return MoneyText(value.value<Currency>());

    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return DateUtility::DateText(value.toDateTime());
    case QMetaType::QDate:
        return DateUtility::DateText(value.toDate());
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.toString(time.msec() != 0 ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
    }
    case QMetaType::Double:
        return FloatingText(value.toDouble());
    case QMetaType::Float:
        return FloatingText(value.toFloat());
    case QMetaType::Bool:
        // As a bit column holds it; also what SQL Server reads back into a bit.
        return value.toBool() ? u"1"_s : u"0"_s;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString(); // QVariant's own conversions ignore the locale
    }
}

QString SqlFormatUtility::QuotedText(const QVariant& value)
{
    QString text;
    AppendQuotedText(text, value);
    return text;
}

void SqlFormatUtility::AppendQuotedText(QString& script, const QVariant& value)
{
    // Inside a T-SQL string literal only the quote is special; line breaks, ';'
    // and '--' are plain characters there and stay as they are.
    const auto appendDoubled = [&script](QStringView text) {
        for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'')) {
            script.append(text.first(quote + 1));
            script.append(u'\'');
            text = text.sliced(quote + 1);
        }
        script.append(text);
    };
    if (value.metaType().id() == QMetaType::QString)
        appendDoubled(*static_cast<const QString*>(value.constData()));
    else
        appendDoubled(FieldText(value));
}

QString SqlFormatUtility::BareValue(const QVariant& value)
{
    QString text;
    AppendBareValue(text, value);
    return text;
}

void SqlFormatUtility::AppendBareValue(QString& script, const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        script.append(u"NULL"_s);
        return;
    }
    // Keys are whole numbers: written here without FieldText's string.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        AppendInteger(script, value.toLongLong());
        return;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (IsPlainNumberText(text)) {
            script.append(text);
            return;
        }
        break;
    }
    default:
        if (IsNumericType(value)) {
            script.append(FieldText(value));
            return;
        }
    }
    script.append(u'\'');
    AppendQuotedText(script, value);
    script.append(u'\'');
}

void SqlFormatUtility::AppendSqlNumber(QString& script, Currency value) const
{
    AppendMoney(script, value);
}

bool SqlFormatUtility::AppendSqlDate(QString& script, const QDateTime& value) const
{
    if (!value.isValid() || !DigitWriter::HasFourDigitYear(value.date()))
        return false;
    DigitWriter::AppendDateTime(script, value.date(), value.time(), DigitWriter::DateOrder::Iso, u'T');
    return true;
}
