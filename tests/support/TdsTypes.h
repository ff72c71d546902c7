#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The SQL Server wire types the test server sends, chosen from SQLite's
// declared column types (or, for expressions, from the values), and the
// encoding of SQLite values in them (TDS 7.4 TYPE_INFO and ROW data).
//
// Declared INT, INTEGER, SMALLINT and TINYINT go as int (bigint when a value
// needs it), BIGINT as bigint, MONEY, SMALLMONEY, DATETIME (SMALLDATETIME too),
// DATE, DATETIME2 (as datetime2(7)), DECIMAL/NUMERIC(p,s), REAL/FLOAT/DOUBLE
// (as float), BIT, NVARCHAR(n), VARCHAR(n) (code page 1252), NCHAR(n) and
// CHAR(n) (blank-padded) as themselves; TEXT/NTEXT as nvarchar(max); BLOB,
// VARBINARY, BINARY and IMAGE as varbinary(max). A text longer than its
// declared length widens the column, past 4000/8000 to (max). SQLite cannot
// declare (MAX) itself. Without a declared type: any BLOB makes varbinary(max),
// else any TEXT nvarchar(n), else any REAL float, else int or bigint.
// A value that does not convert (text in a MONEY column, a date in another
// shape than ISO 8601) fails the statement, as SQL Server's conversion error
// would. Not sent: time, datetimeoffset, uniqueidentifier, sql_variant, xml.
namespace TdsTypes {

// One SQLite value as read from a row: its storage class, and its text (for
// INTEGER, REAL and TEXT, as SQLite renders it) or bytes (for BLOB).
struct SqlValue {
    int storage = 0; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

enum class Wire {
    Int,
    BigInt,
    Bit,
    Float, // float, 8 bytes
    Real, // real, 4 bytes
    Money,
    SmallMoney,
    DateTime,
    Date,
    DateTime2,
    Decimal,
    NVarChar,
    VarChar,
    NChar,
    Char,
    VarBinary,
};

struct ColumnType {
    Wire wire = Wire::Int;
    int length = 0; // characters of the text types; MaxLength for the (max) types
    int precision = 0;
    int scale = 0;
};

constexpr int MaxLength = -1;

// The wire type a declared type names, or nothing for an unknown or absent one.
std::optional<ColumnType> FromDeclaredType(const char* declaredType);

// The final type of a column: the declared one widened so every value fits
// (int to bigint, text lengths), or one derived from the values' storage
// classes when nothing was declared.
ColumnType Resolve(std::optional<ColumnType> declared, const QList<SqlValue>& column);

// TYPE_INFO of COLMETADATA.
QByteArray TypeInfo(const ColumnType& type);

// Appends one value of a ROW token; false, with a message, when the value
// does not convert to the type (SQL Server's conversion error).
bool AppendValue(QByteArray& out, const ColumnType& type, const SqlValue& value, QString& error);

// Text in code page 1252, as SQL Server stores Unicode in a varchar column:
// a character the code page lacks becomes '?'. And back.
QByteArray ToCp1252(const QString& text);
QString FromCp1252(const QByteArray& bytes);

// Little-endian writers shared with the protocol code.
void PutU8(QByteArray& out, quint32 value);
void PutU16(QByteArray& out, quint32 value);
void PutU32(QByteArray& out, quint32 value);
void PutU64(QByteArray& out, quint64 value);
void PutUtf16(QByteArray& out, const QString& text);
void PutBVarChar(QByteArray& out, const QString& text); // 1-byte length in characters
void PutUsVarChar(QByteArray& out, const QString& text); // 2-byte length in characters

// SQL_Latin1_General_CP1_CI_AS as SQL Server sends it: LCID 0x0409; case-,
// kana- and width-insensitive; sort id 0x34, which means code page 1252.
inline const QByteArray Collation = QByteArray::fromHex("0904d00034");

} // namespace TdsTypes
