/* The stand-in Qt's libraries: one function each, so that a binary that calls
   it imports Qt6Core.dll, Qt6Gui.dll or Qt6Widgets.dll as the real ones do. */
#ifndef GS_QT_EXPORT
#define GS_QT_EXPORT __declspec(dllimport)
#endif
GS_QT_EXPORT int gs_qt_Core(void);
GS_QT_EXPORT int gs_qt_Gui(void);
GS_QT_EXPORT int gs_qt_Widgets(void);
