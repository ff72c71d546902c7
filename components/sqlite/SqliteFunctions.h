#pragma once

struct sqlite3;

// The collation SQL_Latin1_General_CP1253_CI_AI (ignores case and accents) and
// the scalar function BinaryDecompress(blob) (zlib data to text), registered on
// a SQLite handle. Returns a SQLite result code.
int RegisterSqliteFunctions(sqlite3* db);
