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

// "-12.5000" to "-12.50": trailing zeros dropped down to two decimals.
QString MoneyText(Currency value)
{
    QString text = value.ToString();
    while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') > 3)
        text.chop(1);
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
    const QDate date = value->date();
    const QTime time = value->time();
    QString text(11 + DigitWriter::TimeWidth(time), Qt::Uninitialized);
    DigitWriter out(text);
    out.IsoDate(date);
    out.Char(u'T');
    out.Time(time);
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
    // Inside a T-SQL string literal only the quote is special; line breaks, ';'
    // and '--' are plain characters there and stay as they are.
    return FieldText(value).replace(u'\'', u"''"_s);
}

QString SqlFormatUtility::BareValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return u"NULL"_s;
    if (IsNumericType(value))
        return FieldText(value);
    if (value.metaType().id() == QMetaType::QString && IsPlainNumberText(value.toString()))
        return value.toString();
    return u'\'' + QuotedText(value) + u'\'';
}
