#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class Currency;

// Formatting of values for SQL text, and the helpers that put field values into
// queries and scripts safely.
class SqlFormatUtility
{
public:
    // The global object, created on first use.
    static SqlFormatUtility& Instance();

    // A date text as DateUtility writes it, to "yyyy-MM-ddTHH:mm:ss" (plus ".zzz"
    // when the milliseconds are not zero): the ISO form SQL Server reads the same
    // way under every SET LANGUAGE and SET DATEFORMAT. Any other text throws.
    QString FormatSqlDate(const QString& dateText) const;

    // A money value (number, decimal text or Currency) as a plain decimal with a
    // point, no grouping, 2 to 4 decimals: 10 -> "10.00", 30.8767 -> "30.8767".
    // Null or a non-number throws.
    QString FormatSqlNumber(const QVariant& value) const;

    // A field value as text: null adds nothing; dates are written as date text;
    // numbers never use the locale's comma.
    static QString FieldText(const QVariant& value);
    // Field text for use inside '...': every single quote doubled.
    static QString QuotedText(const QVariant& value);
    // A value written without quotes around it: a plain number as it is, null as
    // NULL, anything else as a quoted literal with its quotes doubled.
    static QString BareValue(const QVariant& value);

    // The same texts appended to a script being written, the common types
    // written straight into it: a script of a hundred thousand statements
    // builds no string per value.
    static void AppendQuotedText(QString& script, const QVariant& value);
    static void AppendBareValue(QString& script, const QVariant& value);
    void AppendSqlNumber(QString& script, Currency value) const;
    // A date-time of four-digit year as FormatSqlDate writes it; false, with
    // nothing appended, for any other.
    bool AppendSqlDate(QString& script, const QDateTime& value) const;
};
