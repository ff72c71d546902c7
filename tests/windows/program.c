/* The window's stand-in: a Windows program that imports what gerador-scripts
   imports: Qt Core, Gui and Widgets, ODBC, and SQLite and zlib as linked. */
#include <windows.h>

#include <sql.h>
#include <sqlite3.h>
#include <zlib.h>

#include "qtstub.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    SQLHANDLE environment = SQL_NULL_HANDLE;
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    return sqlite3_libversion_number() > 0 && zlibVersion()[0] != '\0'
        && gs_qt_Core() + gs_qt_Gui() + gs_qt_Widgets() > 0 ? 0 : 1;
}
