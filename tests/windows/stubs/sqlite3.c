#include <zlib.h>

/* Like vcpkg's SQLite, this one links zlib. */
#ifdef GS_STUB_DLL
__declspec(dllexport)
#endif
int sqlite3_libversion_number(void)
{
    return zlibVersion()[0] != '\0' ? 3040001 : 0;
}
