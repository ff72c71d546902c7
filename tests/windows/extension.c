#include <zlib.h>

__declspec(dllexport) int sqlite3_extension_init(void)
{
    return zlibVersion()[0] != '\0' ? 0 : 1;
}
