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
    qsizetype start = 0;  // where the attribute starts in the input
    bool braced = false;  // the value is written between braces
    bool closed = true;   // false for a braced value whose brace is never closed
    bool trailing = false; // text other than spaces after the closing brace
};

QList<Attribute> Parse(QStringView text);

// True for the keys whose value is a password (PWD, Password), in any case.
bool IsPasswordKey(QStringView key);

// True for the few keys whose value holds no secret (the driver, the data
// source, the server and its port, the database, the user, the TDS version,
// the charset, the encryption flags, the application name, the language),
// in any case. Only their values are ever shown.
bool IsHarmlessKey(QStringView key);

// The attribute's value may be shown: a harmless key, written well, with a
// value that holds no attribute of its own. The mask and every other text
// that names part of a connection go by this.
bool IsShown(const Attribute& attribute);

// The attribute with that key (in any case) and a value; nullptr when none.
const Attribute* Find(const QList<Attribute>& attributes, QStringView key);

// The string as it goes to the driver: keys trimmed and, where known, in
// their usual spelling; the values of harmless keys trimmed; everything else
// as written. Empty, with `error` saying why (without a value in it), for a
// string that a driver would read otherwise than it was meant: an attribute
// without '=' or without a key, a brace not closed or followed by text, an
// invisible character in a key, a key given twice, or a string longer than
// `maxLength`.
QString Normalized(QStringView text, qsizetype maxLength, QString& error);

// `message` with every value of `connectionString` that the mask hides
// replaced by ***: for driver messages that echo the string.
QString Scrubbed(const QString& message, const QString& connectionString);

} // namespace OdbcConnectionString

// The connection string as it may be shown: only the values of harmless
// keys are kept; every other value reads ***, and an attribute that is not
// well formed (no '=', a key with invisible characters) reads *** whole.
QString MaskPassword(const QString& connectionString);
