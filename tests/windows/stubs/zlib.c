#ifdef GS_STUB_DLL
__declspec(dllexport)
#endif
const char* zlibVersion(void)
{
    return "1.2.13";
}
