/* The command line's stand-in: a console program that imports what
   gerador-scripts-cli imports: Qt Core (no Gui, no Widgets), ODBC, and SQLite
   and zlib as linked. */
#include <windows.h>

#include <sql.h>
#include <sqlite3.h>
#include <zlib.h>

#include "qtstub.h"

int main(void)
{
    SQLHANDLE environment = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    return sqlite3_libversion_number() > 0 && zlibVersion()[0] != '\0' && gs_qt_Core() > 0 ? 0 : 1;
}
