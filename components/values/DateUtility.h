#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Date arithmetic and the tool's date text. Dates travel as text, always day
// first with slashes, whatever the machine's locale. Date-time values are kept
// in UTC spec so that no local-time gap (daylight saving) can make one invalid.
class DateUtility
{
public:
    // The global object, created on first use.
    static DateUtility& Instance();

    // Last day of the month that starts at firstDay, at 23:59:59.997, so that a
    // BETWEEN covers the whole last day of a datetime column.
    QDateTime PeriodEndDate(const QDate& firstDay) const;

    // "dd/MM/yyyy" at midnight, otherwise "dd/MM/yyyy HH:mm:ss", with ".zzz"
    // added when the milliseconds are not zero.
    static QString DateText(const QDateTime& value);
    static QString DateText(const QDate& value);

    // Reads exactly the forms DateText writes; anything else gives nothing.
    static std::optional<QDateTime> ParseDateText(const QString& text);

    // The ISO texts databases return: "yyyy-MM-dd", or "yyyy-MM-ddTHH:mm:ss" (a
    // space for the T too) with a fraction of any length, rounded to the
    // millisecond. Anything else gives nothing.
    static std::optional<QDateTime> ParseIsoDateTime(const QString& text);

    // A date-time as a driver hands it over (in local time) to the same
    // wall-clock fields in UTC spec: a local value can fall into a
    // daylight-saving gap and turn invalid. Other values pass unchanged.
    static QVariant NormaliseDateTime(const QVariant& value);

    // A UTC-spec date-time from a driver's fields, the fraction of a second in
    // nanoseconds rounded to the millisecond. Invalid fields give an invalid
    // date-time.
    static QDateTime FromFields(const QDate& date, int hour, int minute, int second, qint64 nanoseconds);

    // A UTC-spec date-time from a date and a time.
    static QDateTime MakeDateTime(const QDate& date, const QTime& time = QTime(0, 0));
};
