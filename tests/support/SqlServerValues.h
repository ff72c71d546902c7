#pragma once

#include <QString>

// Rewrites a SQLite file so that every value is one its declared column type
// holds on SQL Server, the way SQL Server would hold it: the embedded database
// takes any value in any column, a server does not. Text in an integer column
// becomes a number (the same text the same number in every table, so that
// joins still join); a value that money, decimal, date-time or bit cannot take
// becomes NULL; varchar text keeps only what code page 1252 can write ('?' for
// the rest). Returns empty text, or what went wrong.
QString ToSqlServerValues(const QString& databasePath);
