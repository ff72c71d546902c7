#include "SaidaDeTexto.h"

#ifdef _WIN32
#include "WindowsApi.h"
#endif

namespace SaidaDeTexto {

bool EscreverNoConsole([[maybe_unused]] std::FILE* fluxo, [[maybe_unused]] const QString& texto)
{
#ifdef _WIN32
    const HANDLE console = GetStdHandle(fluxo == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD modo = 0;
    if (!GetConsoleMode(console, &modo))
        return false;
    std::fflush(fluxo);
    DWORD escritos = 0;
    WriteConsoleW(console, reinterpret_cast<const wchar_t*>(texto.utf16()), DWORD(texto.size()), &escritos, nullptr);
    return true;
#else
    return false;
#endif
}

void EscreverErro(const QString& texto)
{
    if (EscreverNoConsole(stderr, texto))
        return;
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace SaidaDeTexto
