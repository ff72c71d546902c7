#pragma once

// The values library: money, dates, SQL literals, the amount split and the
// reading of whole numbers, on Qt Core alone: what goes into a script, and
// how, is decided here and testable without a database.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <optional>

// A fixed-point money amount: a signed 64-bit count of ten-thousandths, as the
// back-office's money columns hold it. Never passes through double unrounded.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromTicks(qint64 ticks)
    {
        Currency c;
        c.m_ticks = ticks;
        return c;
    }

    constexpr qint64 Ticks() const { return m_ticks; }

    // Integer, floating value (rounded half-even at the 4th decimal, from its
    // shortest round-trip text), decimal text with a point, or a Currency.
    // Null, non-numeric text and out-of-range values give nothing.
    static std::optional<Currency> TryFromVariant(const QVariant& value);
    static std::optional<Currency> TryFromText(QStringView text);
    // As above, but a failure throws ComponentError.
    static Currency FromVariant(const QVariant& value);

    // Plain decimal text with a point and all four decimals: "-12.5000".
    QString ToString() const;

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    qint64 m_ticks = 0;
};

Q_DECLARE_METATYPE(Currency)
