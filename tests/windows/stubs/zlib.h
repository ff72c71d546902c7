#define ZLIB_VERSION "1.2.13"
#ifdef GS_STUB_DLL
__declspec(dllimport)
#endif
const char* zlibVersion(void);
