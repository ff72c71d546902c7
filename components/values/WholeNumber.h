#pragma once

#include <QVariant>

#include <optional>

// The one reading of "a whole number" from a field value. Integer types are
// taken as they are (up to qint64); a floating value or a money amount only
// when it has no fraction. Null, and any other type, gives nothing.
namespace WholeNumber {

// Text is not a number to every reader: a sale's part count must come from a
// number column, while an access-key comparison takes the digits of a char
// column.
enum class TextPolicy {
    Refused, // text gives nothing
    Digits,  // ASCII digits, leading zeros and surrounding blanks ignored
};

std::optional<qint64> Read(const QVariant& value, TextPolicy text);

// Whether the value holds one of the integer types (bool not included).
bool IsIntegerType(const QVariant& value);

// A run of ASCII digits, leading zeros ignored. Empty text, any other
// character or a value beyond qint64 gives nothing.
std::optional<qint64> FromDigits(QStringView text);

} // namespace WholeNumber
