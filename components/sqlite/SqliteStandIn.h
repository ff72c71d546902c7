#pragma once

// The SQLite stand-in library: everything that lets a SQLite file stand in for the
// back-office SQL Server database (the embedded demo, the tests, the
// benchmark). The T-SQL adapter, SQL Server's collation and BinaryDecompress,
// the SQLite backend and the demo database live here; the production path
// through ODBC needs none of it.
namespace SqliteStandIn {

// Plugs the SQLite backend ("sqlite:" connections and bare paths), the demo
// database and the T-SQL adapter into DatabaseSession. Called once at
// start-up, before a session opens.
void Install();

} // namespace SqliteStandIn
