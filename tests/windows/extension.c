/* The module's stand-in: like sqlite_tsql, zlib linked in and nothing else
   but the C runtime; with GS_MODULE_WITH_QT, Qt Core too, as the module once
   did, which the check must find unsatisfied from the module's folder. */
#include <zlib.h>

#ifdef GS_MODULE_WITH_QT
#include "qtstub.h"
#endif

__declspec(dllexport) int sqlite3_extension_init(void)
{
#ifdef GS_MODULE_WITH_QT
    if (gs_qt_Core() == 0)
        return 1;
#endif
    return zlibVersion()[0] != '\0' ? 0 : 1;
}
