/* The stand-in platform plugin: like qwindows.dll, it imports Qt Gui and Core. */
#include "qtstub.h"

__declspec(dllexport) int qt_plugin_instance(void)
{
    return gs_qt_Gui() + gs_qt_Core();
}
