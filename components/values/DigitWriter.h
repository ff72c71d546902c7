#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QTime>

// Writes fixed-width decimal fields into a QString sized beforehand. Date texts
// are written twice per payment row; QDate::toString with a format parses that
// format on every call, which cost as much as the row's queries.
class DigitWriter
{
public:
    // Writes from `from` on; the characters from there must exist already.
    explicit DigitWriter(QString& target, qsizetype from = 0)
        : m_next(target.data() + from)
    {
    }

    void Digits(int value, int width)
    {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            m_next[i] = QChar(char16_t(u'0' + value % 10));
        m_next += width;
    }

    void Char(char16_t c) { *m_next++ = QChar(c); }

    // "dd/MM/yyyy" and "yyyy-MM-dd", for a year of four digits.
    static bool HasFourDigitYear(const QDate& date) { return date.year() >= 1 && date.year() <= 9999; }
    void DayFirstDate(const QDate& date)
    {
        Digits(date.day(), 2);
        Char(u'/');
        Digits(date.month(), 2);
        Char(u'/');
        Digits(date.year(), 4);
    }
    void IsoDate(const QDate& date)
    {
        Digits(date.year(), 4);
        Char(u'-');
        Digits(date.month(), 2);
        Char(u'-');
        Digits(date.day(), 2);
    }

    // "HH:mm:ss", then ".zzz" when there are milliseconds.
    static qsizetype TimeWidth(const QTime& time) { return time.msec() != 0 ? 12 : 8; }
    void Time(const QTime& time)
    {
        Digits(time.hour(), 2);
        Char(u':');
        Digits(time.minute(), 2);
        Char(u':');
        Digits(time.second(), 2);
        if (time.msec() != 0) {
            Char(u'.');
            Digits(time.msec(), 3);
        }
    }

    // A date of four-digit year and its time as one text, appended to target:
    // the date day first ("dd/MM/yyyy") or ISO ("yyyy-MM-dd"), the separator,
    // then the time.
    enum class DateOrder { DayFirst, Iso };
    static void AppendDateTime(QString& target, const QDate& date, const QTime& time, DateOrder order,
                               char16_t separator)
    {
        const qsizetype start = target.size();
        target.resize(start + 11 + TimeWidth(time));
        DigitWriter out(target, start);
        if (order == DateOrder::DayFirst)
            out.DayFirstDate(date);
        else
            out.IsoDate(date);
        out.Char(separator);
        out.Time(time);
    }

private:
    QChar* m_next;
};
