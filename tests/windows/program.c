#include <sqlite3.h>
#include <windows.h>
#include <zlib.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return sqlite3_libversion_number() > 0 && zlibVersion()[0] != '\0' ? 0 : 1;
}
