#define SQLITE_VERSION "3.40.1"
#ifdef GS_STUB_DLL
__declspec(dllimport)
#endif
int sqlite3_libversion_number(void);
