#pragma once

struct sqlite3;

// The collation SQL_Latin1_General_CP1253_CI_AI (ignores case and accents) and
// the scalar function BinaryDecompress(blob) (zlib data to text), registered on
// a SQLite handle. Returns a SQLite result code.
int RegisterSqliteFunctions(sqlite3* db);

// The collation's key of UTF-8 `text`: canonical decomposition, non-spacing
// marks dropped, case folded, in UTF-16; two texts compare as their keys do.
// Writes it to `key` when given (room for the length returned), and returns
// its length in UTF-16 units either way. An invalid byte reads as U+FFFD.
long long CollationKey(const char* text, int size, char16_t* key);
