#include "DateUtility.h"

#include "ComponentError.h"
#include "DigitWriter.h"

#include <QTime>
#include <QTimeZone>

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

// The date and the time of "YYYY-MM-DD[(T| )HH:MM:SS...]" read at their fixed
// places, digits only; nothing when the text has another shape. The general
// parsers cost more than the query for a date-time column read on every row.
bool ReadFixedDate(QStringView text, QDate& date)
{
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return false;
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (!year || !month || !day)
        return false;
    date = QDate(*year, *month, *day);
    return true;
}

bool ReadFixedTime(QStringView text, QTime& time)
{
    if (text.size() < 19 || text.at(13) != u':' || text.at(16) != u':')
        return false;
    const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    if (!hour || !minute || !second)
        return false;
    time = QTime(*hour, *minute, *second);
    return true;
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
    QString text;
    DigitWriter::AppendDateTime(text, date, time, DigitWriter::DateOrder::DayFirst, u' ');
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

std::optional<QDateTime> DateUtility::ParseIsoDateTime(const QString& text)
{
    QDate date;
    if (!ReadFixedDate(text, date))
        date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return MakeDateTime(date);
    if (text.size() < 19 || (text.at(10) != u'T' && text.at(10) != u' '))
        return std::nullopt;
    QTime time;
    if (!ReadFixedTime(text, time))
        time = QTime::fromString(text.mid(11, 8), u"HH:mm:ss"_s);
    if (!time.isValid())
        return std::nullopt;
    qint64 nanoseconds = 0;
    if (text.size() > 19) {
        // A fraction of any length: datetime2 has seven digits.
        if (text.at(19) != u'.' || text.size() == 20)
            return std::nullopt;
        qint64 scale = 100'000'000;
        for (qsizetype i = 20; i < text.size(); ++i) {
            if (!text.at(i).isDigit() || text.at(i).unicode() > '9')
                return std::nullopt;
            nanoseconds += scale * (text.at(i).unicode() - '0');
            scale /= 10;
        }
    }
    const QDateTime value = FromFields(date, time.hour(), time.minute(), time.second(), nanoseconds);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

QDateTime DateUtility::FromFields(const QDate& date, int hour, int minute, int second, qint64 nanoseconds)
{
    if (nanoseconds < 0 || nanoseconds >= 1'000'000'000)
        return QDateTime();
    // To the nearest millisecond, as SQL Server rounds a finer fraction.
    const int milliseconds = int((nanoseconds + 500'000) / 1'000'000);
    if (milliseconds < 1000) {
        const QTime time(hour, minute, second, milliseconds);
        if (!date.isValid() || !time.isValid())
            return QDateTime();
        return MakeDateTime(date, time);
    }
    // The carry reaches the next second, perhaps the next day.
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return MakeDateTime(date, time).addSecs(1);
}

QVariant DateUtility::NormaliseDateTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime local = value.toDateTime();
        return MakeDateTime(local.date(), local.time());
    }
    return value;
}

QDateTime DateUtility::MakeDateTime(const QDate& date, const QTime& time)
{
    // The time-zone form where Qt has it (6.5 on): Qt 6.9 deprecates the
    // Qt::TimeSpec one, which Qt 6.4 still needs for a plain UTC date-time.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QDateTime(date, time, QTimeZone::UTC);
#else
    return QDateTime(date, time, Qt::UTC);
#endif
}
