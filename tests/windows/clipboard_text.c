/* Prints the Windows clipboard's Unicode text as UTF-8, byte for byte (CR LF
 * kept), as a program pasting it would get it. The end-to-end test under
 * Wine reads the window's script with it: Wine hands the X clipboard (xclip)
 * the text with its carriage returns taken out. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(void)
{
    if (!OpenClipboard(NULL))
        return 2;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = data ? (const wchar_t*)GlobalLock(data) : NULL;
    if (!text) {
        CloseClipboard();
        return 3;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* utf8 = size > 0 ? malloc((size_t)size) : NULL;
    if (utf8)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL);
    GlobalUnlock(data);
    CloseClipboard();
    if (!utf8)
        return 4;
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(utf8, 1, (size_t)size - 1, stdout);
    free(utf8);
    return 0;
}
