#include "Currency.h"

#include "ComponentError.h"
#include "WholeNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 MaxPositiveTicks = quint64(std::numeric_limits<qint64>::max());
constexpr quint64 MaxNegativeTicks = MaxPositiveTicks + 1; // |qint64 min|
// Largest whole amount whose ticks still fit, on either side.
constexpr quint64 MaxWholeAmount = MaxPositiveTicks / quint64(Currency::Scale);

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Plain decimal text: optional sign, digits, optional point and digits, with at
// least one digit. More than four decimals round half-even. Anything else (a
// comma, grouping, an exponent, letters) is not a number: no guessing.
std::optional<Currency> ParseDecimal(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }

    quint64 whole = 0;
    qsizetype digits = 0;
    for (; pos < text.size() && IsDigit(text[pos].unicode()); ++pos, ++digits) {
        whole = whole * 10 + (text[pos].unicode() - u'0');
        if (whole > MaxWholeAmount)
            return std::nullopt; // beyond any amount, checked before it can wrap
    }

    quint64 fraction = 0; // the first four decimals, in ticks
    int fractionDigits = 0;
    char16_t roundingDigit = u'0'; // the fifth decimal
    bool stickyBeyond = false;     // any non-zero decimal after the fifth
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        for (; pos < text.size() && IsDigit(text[pos].unicode()); ++pos, ++digits, ++fractionDigits) {
            const char16_t c = text[pos].unicode();
            if (fractionDigits < 4)
                fraction = fraction * 10 + (c - u'0');
            else if (fractionDigits == 4)
                roundingDigit = c;
            else if (c != u'0')
                stickyBeyond = true;
        }
    }
    if (digits == 0 || pos != text.size())
        return std::nullopt;
    for (int i = fractionDigits; i < 4; ++i)
        fraction *= 10;

    quint64 magnitude = whole * quint64(Currency::Scale) + fraction; // < 2^64, no wrap
    const bool roundUp = roundingDigit > u'5'
                         || (roundingDigit == u'5' && (stickyBeyond || (magnitude & 1) != 0));
    if (roundUp)
        ++magnitude;

    if (magnitude > (negative ? MaxNegativeTicks : MaxPositiveTicks))
        return std::nullopt;
    const qint64 ticks = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return Currency::FromTicks(ticks);
}

// A binary floating value goes through its shortest round-trip decimal text, so
// 0.1 + 0.2 is 0.3 and 1234567.89 keeps its cents; that text is then rounded
// half-even like any decimal text. Fixed notation, so no exponent to read back.
template<typename Floating>
std::optional<Currency> FromFloating(Floating value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::nullopt; // too long to be an amount anyway
    return ParseDecimal(QString::fromLatin1(buffer, result.ptr - buffer));
}

std::optional<Currency> FromWhole(bool negative, quint64 magnitude)
{
    if (magnitude > MaxWholeAmount)
        return std::nullopt;
    const qint64 ticks = qint64(magnitude) * Currency::Scale;
    return Currency::FromTicks(negative ? -ticks : ticks);
}

} // namespace

std::optional<Currency> Currency::TryFromText(QStringView text)
{
    return ParseDecimal(text);
}

std::optional<Currency> Currency::TryFromVariant(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>();

    if (WholeNumber::IsIntegerType(value)) {
        const std::optional<qint64> whole = WholeNumber::Read(value, WholeNumber::TextPolicy::Refused);
        if (!whole)
            return std::nullopt;
        return FromWhole(*whole < 0, *whole < 0 ? 0 - quint64(*whole) : quint64(*whole));
    }
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return FromFloating(value.toDouble());
    case QMetaType::Float:
        // At its exact value: a float's own shortest text would lose digits
        // an amount needs (1234567.875 shows as 1234567.9).
        return FromFloating(double(value.toFloat()));
    case QMetaType::QString:
        return ParseDecimal(value.toString());
    default:
        return std::nullopt;
    }
}

Currency Currency::FromVariant(const QVariant& value)
{
    if (const auto result = TryFromVariant(value))
        return *result;
    QString shown;
    if (value.isNull())
        shown = u"nulo"_s;
    else
        shown = u"'%1' (%2)"_s.arg(value.toString(), QString::fromLatin1(value.typeName()));
    throw ComponentError(u"Valor monetário inválido: %1"_s.arg(shown));
}

QString Currency::ToString() const
{
    // Through the unsigned magnitude: -qint64 min would overflow.
    const quint64 magnitude = m_ticks < 0 ? 0 - quint64(m_ticks) : quint64(m_ticks);
    const quint64 scale = quint64(Scale);
    return u"%1%2.%3"_s.arg(m_ticks < 0 ? u"-"_s : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, 4, 10, QLatin1Char('0'));
}
