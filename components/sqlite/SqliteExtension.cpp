// Entry point of the loadable extension sqlite_tsql: the same collation and
// BinaryDecompress the application registers, for SQLite handles it doesn't
// open itself (the SQLite ODBC driver's, via LoadExt=).

#include "SqliteFunctions.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#if defined(_WIN32)
#define GS_EXTENSION_EXPORT __declspec(dllexport)
#else
#define GS_EXTENSION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

GS_EXTENSION_EXPORT int sqlite3_extension_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const int rc = RegisterSqliteFunctions(db);
    if (rc != SQLITE_OK && errorMessage)
        *errorMessage = sqlite3_mprintf("sqlite_tsql: registering functions failed: %s", sqlite3_errstr(rc));
    return rc;
}

// The name SQLite derives from the file name when no entry point is given.
GS_EXTENSION_EXPORT int sqlite3_sqlitetsql_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    return sqlite3_extension_init(db, errorMessage, api);
}

} // extern "C"
