#include "TdsTypes.h"

#include <QDate>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace TdsTypes {

namespace {

// TDS type tokens.
enum : quint8 {
    IntN = 0x26,
    DateN = 0x28,
    DateTime2N = 0x2A,
    BitN = 0x68,
    DecimalN = 0x6A,
    FloatN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigChar = 0xAF,
    NVarCharType = 0xE7,
    NCharType = 0xEF,
};

constexpr int MaxNChars = 4000;
constexpr int MaxBytes = 8000;

bool IsText(Wire wire)
{
    return wire == Wire::NVarChar || wire == Wire::VarChar || wire == Wire::NChar || wire == Wire::Char;
}

bool IsNational(Wire wire)
{
    return wire == Wire::NVarChar || wire == Wire::NChar;
}

// Code points 0x80-0x9F of code page 1252; 0 where it has none.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

QString TextOf(const SqlValue& value)
{
    return QString::fromUtf8(value.bytes);
}

// What a fixed-length column holds: the text padded with blanks.
QString Padded(QString text, int length)
{
    if (text.size() < length)
        text.append(QString(length - text.size(), u' '));
    return text;
}

// The value of a decimal text ("-12.5", "1.0e-05", "3") times 10^scale,
// rounded half away from zero, as a sign and plain decimal digits. False
// when the text is not a number.
bool ScaledDigits(QByteArrayView text, int scale, bool& negative, QByteArray& digits)
{
    text = text.trimmed();
    qsizetype i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    digits.clear();
    int fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits.append(c);
            fractionDigits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return false;
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        bool ok = false;
        exponent = text.sliced(i + 1).toInt(&ok);
        if (!ok || exponent > 400 || exponent < -400)
            return false;
        i = text.size();
    }
    if (i != text.size())
        return false;

    const int shift = exponent - fractionDigits + scale;
    if (shift >= 0) {
        digits.append(QByteArray(shift, '0'));
    } else {
        const qsizetype drop = -shift;
        if (drop > digits.size())
            digits.prepend(QByteArray(drop - digits.size(), '0'));
        const bool roundUp = digits.at(digits.size() - drop) >= '5';
        digits.chop(drop);
        digits.prepend('0'); // room for the carry
        for (qsizetype k = digits.size() - 1; roundUp && k >= 0; --k) {
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                break;
            }
        }
    }
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove(0, 1);
    if (digits == "0")
        negative = false;
    return true;
}

// Decimal digits into a little-endian unsigned integer of `size` bytes; false
// on overflow.
bool DigitsToLittleEndian(const QByteArray& digits, int size, QByteArray& out)
{
    QByteArray number(size, '\0');
    for (const char d : digits) {
        unsigned carry = unsigned(d - '0');
        for (int k = 0; k < size; ++k) {
            const unsigned v = unsigned(quint8(number[k])) * 10 + carry;
            number[k] = char(v & 0xFF);
            carry = v >> 8;
        }
        if (carry)
            return false;
    }
    out.append(number);
    return true;
}

// The value as an exact count of 10^-scale units, for money and decimal.
bool ScaledValue(const SqlValue& value, int scale, bool& negative, QByteArray& digits)
{
    if (value.storage == SQLITE_BLOB)
        return false;
    return ScaledDigits(value.bytes, scale, negative, digits);
}

struct DateTimeParts {
    QDate date;
    qint64 hundredNanoseconds = 0; // since midnight
};

// "YYYY-MM-DD", optionally followed by "T" or a blank and
// "HH:MM[:SS[.fffffff]]", as the database stores date-times.
bool ParseDateTime(QByteArrayView text, DateTimeParts& parts)
{
    text = text.trimmed();
    const auto number = [&text](qsizetype from, qsizetype count, int& value) {
        value = 0;
        if (from + count > text.size())
            return false;
        for (qsizetype k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9')
                return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    int year, month, day;
    if (!number(0, 4, year) || text.size() < 10 || text[4] != '-' || !number(5, 2, month) || text[7] != '-'
        || !number(8, 2, day))
        return false;
    parts.date = QDate(year, month, day);
    if (!parts.date.isValid())
        return false;
    parts.hundredNanoseconds = 0;
    if (text.size() == 10)
        return true;
    int hour, minute, second = 0;
    if ((text[10] != 'T' && text[10] != ' ') || !number(11, 2, hour) || text.size() < 16 || text[13] != ':'
        || !number(14, 2, minute) || hour > 23 || minute > 59)
        return false;
    qsizetype i = 16;
    if (i < text.size() && text[i] == ':') {
        if (!number(17, 2, second) || second > 59)
            return false;
        i = 19;
    }
    qint64 fraction = 0;
    if (i < text.size() && text[i] == '.') {
        qint64 unit = 1000000; // 100 ns units of the first fraction digit
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, unit /= 10)
            fraction += unit * (text[i] - '0');
    }
    if (i != text.size())
        return false;
    parts.hundredNanoseconds = ((hour * 60 + minute) * 60 + second) * 10000000LL + fraction;
    return true;
}

void PutLength(QByteArray& out, const ColumnType& type, qsizetype length)
{
    if (type.length == MaxLength)
        PutU64(out, quint64(length));
    else
        PutU16(out, quint32(length));
}

// Data of a (max) type goes in PLP chunks: one here, then the terminator.
void PutData(QByteArray& out, const ColumnType& type, const QByteArray& data)
{
    PutLength(out, type, data.size());
    if (type.length == MaxLength) {
        if (!data.isEmpty()) {
            PutU32(out, quint32(data.size()));
            out.append(data);
        }
        PutU32(out, 0);
    } else {
        out.append(data);
    }
}

void PutNull(QByteArray& out, const ColumnType& type)
{
    if (IsText(type.wire) || type.wire == Wire::VarBinary) {
        if (type.length == MaxLength)
            PutU64(out, std::numeric_limits<quint64>::max());
        else
            PutU16(out, 0xFFFF);
    } else {
        PutU8(out, 0);
    }
}

int DecimalBytes(int precision)
{
    return precision <= 9 ? 4 : precision <= 19 ? 8 : precision <= 28 ? 12 : 16;
}

bool AsInteger(const SqlValue& value, qint64& result)
{
    if (value.storage == SQLITE_INTEGER) {
        result = value.integer;
        return true;
    }
    if (value.storage == SQLITE_FLOAT && value.real == double(qint64(value.real))) {
        result = qint64(value.real);
        return true;
    }
    return false;
}

bool AsDouble(const SqlValue& value, double& result)
{
    if (value.storage == SQLITE_INTEGER || value.storage == SQLITE_FLOAT) {
        result = value.storage == SQLITE_INTEGER ? double(value.integer) : value.real;
        return true;
    }
    bool ok = false;
    result = value.bytes.trimmed().toDouble(&ok);
    return ok && value.storage == SQLITE_TEXT;
}

QString TypeName(const ColumnType& type)
{
    switch (type.wire) {
    case Wire::Int:
        return u"int"_s;
    case Wire::BigInt:
        return u"bigint"_s;
    case Wire::Bit:
        return u"bit"_s;
    case Wire::Float:
        return u"float"_s;
    case Wire::Real:
        return u"real"_s;
    case Wire::Money:
        return u"money"_s;
    case Wire::SmallMoney:
        return u"smallmoney"_s;
    case Wire::DateTime:
        return u"datetime"_s;
    case Wire::Date:
        return u"date"_s;
    case Wire::DateTime2:
        return u"datetime2"_s;
    case Wire::Decimal:
        return u"decimal(%1,%2)"_s.arg(type.precision).arg(type.scale);
    case Wire::NVarChar:
        return u"nvarchar"_s;
    case Wire::VarChar:
        return u"varchar"_s;
    case Wire::NChar:
        return u"nchar"_s;
    case Wire::Char:
        return u"char"_s;
    case Wire::VarBinary:
        return u"varbinary"_s;
    }
    return {};
}

// Length and precision arguments of a declared type: "(60)", "(9,4)", "(MAX)".
void ReadArguments(QByteArrayView rest, int& first, int& second)
{
    const qsizetype open = rest.indexOf('(');
    const qsizetype close = rest.indexOf(')');
    if (open < 0 || close < open)
        return;
    const QByteArray inside = rest.sliced(open + 1, close - open - 1).trimmed().toByteArray().toUpper();
    if (inside == "MAX") {
        first = MaxLength;
        return;
    }
    const QList<QByteArray> parts = inside.split(',');
    bool ok = false;
    const int a = parts.value(0).trimmed().toInt(&ok);
    if (ok)
        first = a;
    const int b = parts.value(1).trimmed().toInt(&ok);
    if (ok)
        second = b;
}

} // namespace

// The text in code page 1252; what it cannot hold becomes '?', as SQL Server
// does when it stores Unicode in a varchar column.
QByteArray ToCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character, one '?'
        const auto* found = std::find(Cp1252High.begin(), Cp1252High.end(), u);
        out.append(found != Cp1252High.end() && u != 0 ? char(0x80 + (found - Cp1252High.begin())) : '?');
    }
    return out;
}

QString FromCp1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const quint8 c = quint8(b);
        text.append(c >= 0x80 && c < 0xA0 ? QChar(Cp1252High[c - 0x80]) : QChar(char16_t(c)));
    }
    return text;
}

std::optional<ColumnType> FromDeclaredType(const char* declaredType)
{
    if (!declaredType)
        return std::nullopt;
    const QByteArray text = QByteArray(declaredType).trimmed();
    qsizetype end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
    const QByteArray base = text.left(end).toUpper();
    int first = 0, second = 0;
    ReadArguments(QByteArrayView(text).sliced(end), first, second);

    ColumnType type;
    if (base == "BIGINT")
        type.wire = Wire::BigInt;
    else if (base == "INT" || base == "INTEGER" || base == "SMALLINT" || base == "TINYINT")
        type.wire = Wire::Int;
    else if (base == "BIT")
        type.wire = Wire::Bit;
    else if (base == "MONEY")
        type.wire = Wire::Money;
    else if (base == "SMALLMONEY")
        type.wire = Wire::SmallMoney;
    else if (base == "DATETIME" || base == "SMALLDATETIME")
        type.wire = Wire::DateTime;
    else if (base == "DATE")
        type.wire = Wire::Date;
    else if (base == "DATETIME2")
        type.wire = Wire::DateTime2;
    else if (base == "DECIMAL" || base == "NUMERIC" || base == "DEC") {
        type.wire = Wire::Decimal;
        type.precision = first > 0 && first <= 38 ? first : 18;
        type.scale = second >= 0 && second <= type.precision ? second : 0;
    } else if (base == "REAL")
        type.wire = Wire::Real;
    else if (base == "FLOAT" || base == "DOUBLE")
        type.wire = Wire::Float;
    else if (base == "NVARCHAR" || base == "NCHAR" || base == "VARCHAR" || base == "CHAR") {
        type.wire = base == "NVARCHAR" ? Wire::NVarChar
            : base == "NCHAR"          ? Wire::NChar
            : base == "VARCHAR"        ? Wire::VarChar
                                       : Wire::Char;
        type.length = first == 0 ? 1 : first;
    } else if (base == "TEXT" || base == "NTEXT" || base == "CLOB") {
        type.wire = Wire::NVarChar;
        type.length = MaxLength;
    } else if (base == "BLOB" || base == "VARBINARY" || base == "BINARY" || base == "IMAGE") {
        type.wire = Wire::VarBinary;
        type.length = MaxLength;
    } else {
        return std::nullopt;
    }
    return type;
}

ColumnType Resolve(std::optional<ColumnType> declared, const QList<SqlValue>& column)
{
    ColumnType type;
    if (declared) {
        type = *declared;
    } else {
        // SQLite's storage classes, widest first.
        bool blob = false, text = false, real = false;
        for (const SqlValue& v : column) {
            blob |= v.storage == SQLITE_BLOB;
            text |= v.storage == SQLITE_TEXT;
            real |= v.storage == SQLITE_FLOAT;
        }
        if (blob) {
            type = {Wire::VarBinary, MaxLength, 0, 0};
        } else if (text) {
            type = {Wire::NVarChar, 1, 0, 0};
        } else if (real) {
            type = {Wire::Float, 0, 0, 0};
        }
    }
    if (type.wire == Wire::Int) {
        for (const SqlValue& v : column) {
            qint64 n = 0;
            if (AsInteger(v, n) && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()))
                type.wire = Wire::BigInt;
        }
    }
    if (IsText(type.wire) && type.length != MaxLength) {
        // SQLite does not enforce declared lengths; a value must never be
        // longer than its column says.
        for (const SqlValue& v : column) {
            if (v.storage == SQLITE_NULL)
                continue;
            const QString t = TextOf(v);
            const qsizetype length = IsNational(type.wire) ? t.size() : ToCp1252(t).size();
            type.length = std::max<int>(type.length, int(std::min<qsizetype>(length, 1 << 30)));
        }
        const int limit = IsNational(type.wire) ? MaxNChars : MaxBytes;
        if (type.length > limit) {
            type.wire = IsNational(type.wire) ? Wire::NVarChar : Wire::VarChar;
            type.length = MaxLength;
        }
    }
    return type;
}

QByteArray TypeInfo(const ColumnType& type)
{
    QByteArray out;
    const auto textInfo = [&](quint8 token, int bytesPerChar) {
        PutU8(out, token);
        PutU16(out, type.length == MaxLength ? 0xFFFF : quint32(type.length * bytesPerChar));
        out.append(Collation);
    };
    switch (type.wire) {
    case Wire::Int:
        PutU8(out, IntN), PutU8(out, 4);
        break;
    case Wire::BigInt:
        PutU8(out, IntN), PutU8(out, 8);
        break;
    case Wire::Bit:
        PutU8(out, BitN), PutU8(out, 1);
        break;
    case Wire::Float:
        PutU8(out, FloatN), PutU8(out, 8);
        break;
    case Wire::Real:
        PutU8(out, FloatN), PutU8(out, 4);
        break;
    case Wire::Money:
        PutU8(out, MoneyN), PutU8(out, 8);
        break;
    case Wire::SmallMoney:
        PutU8(out, MoneyN), PutU8(out, 4);
        break;
    case Wire::DateTime:
        PutU8(out, DateTimeN), PutU8(out, 8);
        break;
    case Wire::Date:
        PutU8(out, DateN);
        break;
    case Wire::DateTime2:
        PutU8(out, DateTime2N), PutU8(out, 7);
        break;
    case Wire::Decimal:
        PutU8(out, DecimalN);
        PutU8(out, 1 + DecimalBytes(type.precision));
        PutU8(out, type.precision);
        PutU8(out, type.scale);
        break;
    case Wire::NVarChar:
        textInfo(NVarCharType, 2);
        break;
    case Wire::NChar:
        textInfo(NCharType, 2);
        break;
    case Wire::VarChar:
        textInfo(BigVarChar, 1);
        break;
    case Wire::Char:
        textInfo(BigChar, 1);
        break;
    case Wire::VarBinary:
        PutU8(out, BigVarBinary);
        PutU16(out, 0xFFFF);
        break;
    }
    return out;
}

bool AppendValue(QByteArray& out, const ColumnType& type, const SqlValue& value, QString& error)
{
    if (value.storage == SQLITE_NULL) {
        PutNull(out, type);
        return true;
    }
    const auto fail = [&]() {
        const QString shown = value.storage == SQLITE_BLOB ? u"(blob)"_s : TextOf(value);
        error = u"Conversion failed when converting the value '%1' to data type %2."_s.arg(shown, TypeName(type));
        return false;
    };
    qint64 integer = 0;
    double real = 0;
    bool negative = false;
    QByteArray digits;
    DateTimeParts parts;
    switch (type.wire) {
    case Wire::Int:
    case Wire::BigInt:
        if (!AsInteger(value, integer))
            return fail();
        PutU8(out, type.wire == Wire::Int ? 4 : 8);
        type.wire == Wire::Int ? PutU32(out, quint32(integer)) : PutU64(out, quint64(integer));
        return true;
    case Wire::Bit:
        if (!AsInteger(value, integer))
            return fail();
        PutU8(out, 1);
        PutU8(out, integer != 0 ? 1 : 0);
        return true;
    case Wire::Float: {
        if (!AsDouble(value, real))
            return fail();
        quint64 bits;
        std::memcpy(&bits, &real, sizeof bits);
        PutU8(out, 8);
        PutU64(out, bits);
        return true;
    }
    case Wire::Real: {
        // Rounded to the nearest float, as SQL Server stores a real; beyond
        // its range the value does not convert.
        if (!AsDouble(value, real) || !std::isfinite(float(real)))
            return fail();
        const float single = float(real);
        quint32 bits;
        std::memcpy(&bits, &single, sizeof bits);
        PutU8(out, 4);
        PutU32(out, bits);
        return true;
    }
    case Wire::Money:
    case Wire::SmallMoney: {
        // Ten-thousandths, exactly from the digits SQLite shows.
        if (!ScaledValue(value, 4, negative, digits) || digits.size() > 19)
            return fail();
        bool ok = false;
        const quint64 magnitude = digits.toULongLong(&ok);
        // Two's complement: the most negative amount is one unit further out.
        const quint64 limit = (type.wire == Wire::Money ? quint64(std::numeric_limits<qint64>::max())
                                                        : quint64(std::numeric_limits<qint32>::max()))
            + (negative ? 1 : 0);
        if (!ok || magnitude > limit)
            return fail();
        const qint64 units = negative ? qint64(0 - magnitude) : qint64(magnitude);
        if (type.wire == Wire::SmallMoney) {
            PutU8(out, 4);
            PutU32(out, quint32(units));
        } else {
            // High 32 bits first, then the low ones.
            PutU8(out, 8);
            PutU32(out, quint32(quint64(units) >> 32));
            PutU32(out, quint32(quint64(units) & 0xFFFFFFFFu));
        }
        return true;
    }
    case Wire::Decimal: {
        if (!ScaledValue(value, type.scale, negative, digits) || digits.size() > type.precision)
            return fail();
        const int size = DecimalBytes(type.precision);
        PutU8(out, 1 + size);
        PutU8(out, negative ? 0 : 1);
        return DigitsToLittleEndian(digits, size, out) || fail();
    }
    case Wire::DateTime: {
        if (value.storage != SQLITE_TEXT || !ParseDateTime(value.bytes, parts))
            return fail();
        // 1/300 s ticks, rounded as SQL Server does (to .000, .003, .007).
        qint64 days = QDate(1900, 1, 1).daysTo(parts.date);
        qint64 ticks = (parts.hundredNanoseconds * 3 + 50000) / 100000;
        if (ticks >= 300LL * 86400) {
            ticks -= 300LL * 86400;
            ++days;
        }
        PutU8(out, 8);
        PutU32(out, quint32(qint32(days)));
        PutU32(out, quint32(ticks));
        return true;
    }
    case Wire::Date:
    case Wire::DateTime2: {
        if (value.storage != SQLITE_TEXT || !ParseDateTime(value.bytes, parts))
            return fail();
        const qint64 days = QDate(1, 1, 1).daysTo(parts.date);
        if (days < 0)
            return fail();
        if (type.wire == Wire::Date) {
            PutU8(out, 3);
        } else {
            PutU8(out, 8);
            for (int k = 0; k < 5; ++k)
                PutU8(out, quint32(parts.hundredNanoseconds >> (8 * k)) & 0xFF);
        }
        for (int k = 0; k < 3; ++k)
            PutU8(out, quint32(days >> (8 * k)) & 0xFF);
        return true;
    }
    case Wire::NVarChar:
    case Wire::NChar: {
        QString text = TextOf(value);
        if (type.wire == Wire::NChar)
            text = Padded(text, type.length);
        QByteArray data;
        PutUtf16(data, text);
        PutData(out, type, data);
        return true;
    }
    case Wire::VarChar:
    case Wire::Char: {
        QString text = TextOf(value);
        if (type.wire == Wire::Char)
            text = Padded(text, type.length);
        PutData(out, type, ToCp1252(text));
        return true;
    }
    case Wire::VarBinary:
        PutData(out, type, value.bytes);
        return true;
    }
    return fail();
}

void PutU8(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
}

void PutU16(QByteArray& out, quint32 value)
{
    PutU8(out, value);
    PutU8(out, value >> 8);
}

void PutU32(QByteArray& out, quint32 value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutU64(QByteArray& out, quint64 value)
{
    PutU32(out, quint32(value & 0xFFFFFFFFu));
    PutU32(out, quint32(value >> 32));
}

void PutUtf16(QByteArray& out, const QString& text)
{
    for (const QChar c : text)
        PutU16(out, c.unicode());
}

void PutBVarChar(QByteArray& out, const QString& text)
{
    const QString shown = text.left(255);
    PutU8(out, quint32(shown.size()));
    PutUtf16(out, shown);
}

void PutUsVarChar(QByteArray& out, const QString& text)
{
    const QString shown = text.left(65535);
    PutU16(out, quint32(shown.size()));
    PutUtf16(out, shown);
}

} // namespace TdsTypes
