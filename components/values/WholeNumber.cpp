#include "WholeNumber.h"

#include "Currency.h"

#include <cmath>
#include <limits>

namespace WholeNumber {

bool IsIntegerType(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> FromDigits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 Maximum = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const int digit = u - u'0';
        if (value > (Maximum - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<qint64> Read(const QVariant& value, TextPolicy text)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        const qint64 ticks = value.value<Currency>().Ticks();
        if (ticks % Currency::Scale != 0)
            return std::nullopt;
        return ticks / Currency::Scale;
    }
    switch (value.metaType().id()) {
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(v) || v != std::trunc(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::QString:
        if (text == TextPolicy::Refused)
            return std::nullopt;
        return FromDigits(QStringView(value.toString()).trimmed());
    default:
        if (IsIntegerType(value))
            return value.toLongLong();
        return std::nullopt;
    }
}

} // namespace WholeNumber
