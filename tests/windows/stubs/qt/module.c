/* One stand-in Qt library, Qt6<GS_QT_MODULE>.dll. */
#define GS_QT_EXPORT __declspec(dllexport)
#include "qtstub.h"

#define GS_CAT(a, b) a##b
#define GS_FUNCTION(module) GS_CAT(gs_qt_, module)

int GS_FUNCTION(GS_QT_MODULE)(void)
{
    return 6;
}
