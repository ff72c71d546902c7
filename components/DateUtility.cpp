#include "DateUtility.h"

#include "ComponentError.h"
#include "DigitWriter.h"

#include <QTime>

using namespace Qt::StringLiterals;

namespace {

// Value of text[from, from + count) when every character is an ASCII digit.
std::optional<int> Digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

DateUtility& DateUtility::Instance()
{
    static DateUtility instance;
    return instance;
}

QDateTime DateUtility::PeriodEndDate(const QDate& firstDay) const
{
    if (!firstDay.isValid())
        throw ComponentError(u"Data inicial de período inválida."_s);
    const QDate lastDay(firstDay.year(), firstDay.month(), firstDay.daysInMonth());
    // .997: the last instant a SQL Server datetime can hold (it ticks in 1/300 s).
    return MakeDateTime(lastDay, QTime(23, 59, 59, 997));
}

QString DateUtility::DateText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // date()/time() as held: a UTC-spec value is never shifted to local time.
    const QDate date = value.date();
    const QTime time = value.time();
    if (time == QTime(0, 0))
        return DateText(date);
    if (!DigitWriter::HasFourDigitYear(date)) {
        QString timeText(DigitWriter::TimeWidth(time), Qt::Uninitialized);
        DigitWriter(timeText).Time(time);
        return DateText(date) + u' ' + timeText;
    }
    QString text(11 + DigitWriter::TimeWidth(time), Qt::Uninitialized);
    DigitWriter out(text);
    out.DayFirstDate(date);
    out.Char(u' ');
    out.Time(time);
    return text;
}

QString DateUtility::DateText(const QDate& value)
{
    if (!value.isValid())
        return QString();
    // Years beyond four digits (or before year 1) keep Qt's own form.
    if (!DigitWriter::HasFourDigitYear(value))
        return value.toString(u"dd/MM/yyyy"_s);
    QString text(10, Qt::Uninitialized);
    DigitWriter(text).DayFirstDate(value);
    return text;
}

std::optional<QDateTime> DateUtility::ParseDateText(const QString& text)
{
    // Fixed positions only: "dd/MM/yyyy", then " HH:mm:ss", then ".zzz". A day
    // or month without its leading zero, or any other order, is refused rather
    // than guessed.
    static constexpr QStringView Pattern = u"00/00/0000 00:00:00.000";
    const qsizetype size = text.size();
    if (size != 10 && size != 19 && size != 23)
        return std::nullopt;
    for (qsizetype i = 0; i < size; ++i) {
        if (Pattern[i] != u'0' && text[i] != Pattern[i])
            return std::nullopt;
    }

    const auto day = Digits(text, 0, 2);
    const auto month = Digits(text, 3, 2);
    const auto year = Digits(text, 6, 4);
    const auto hour = size > 10 ? Digits(text, 11, 2) : 0;
    const auto minute = size > 10 ? Digits(text, 14, 2) : 0;
    const auto second = size > 10 ? Digits(text, 17, 2) : 0;
    const auto msec = size > 19 ? Digits(text, 20, 3) : 0;
    if (!day || !month || !year || !hour || !minute || !second || !msec)
        return std::nullopt;

    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, *msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return MakeDateTime(date, time);
}

QDateTime DateUtility::MakeDateTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}
