#pragma once

// The ODBC library: SQL Server (and a SQLite file behind the SQLite ODBC
// driver) reached through the ODBC API. The connection, its driver thread,
// statements, the reading of connection strings, the advice on a failed
// connection and the masking of secrets live here.
namespace OdbcSupport {

// Plugs the ODBC backend into DatabaseSession for "odbc:" connections.
// Called once at start-up, before a session opens.
void Install();

} // namespace OdbcSupport
