#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// ODBC connection strings, read by the rules of SQLDriverConnect:
// attributes separated by ';', each KEY=VALUE, where a value is either plain
// (up to the next ';') or braced, {...}, in which ';' is plain text and '}}'
// stands for one '}'.
namespace OdbcConnectionString {

struct Attribute {
    QString key;          // trimmed, as written
    QString value;        // braces removed, '}}' read as '}'
    qsizetype valueStart; // the value as written: [valueStart, valueEnd) of the
    qsizetype valueEnd;   // input, braces and anything up to the ';' included
    bool hasValue;        // false for an attribute with no '='
};

QList<Attribute> Parse(QStringView text);

// True for the keys whose value is a password (PWD, Password), in any case.
bool IsPasswordKey(QStringView key);

// The attribute with that key (in any case) and a value; nullptr when none.
const Attribute* Find(const QList<Attribute>& attributes, QStringView key);

} // namespace OdbcConnectionString

// The connection string with any password replaced by asterisks.
QString MaskPassword(const QString& connectionString);
