#pragma once

#include <QString>

#include <cstdio>

// Text for a person on stdout or stderr, written the same way by the window
// and the command line, so that one log holds one encoding.
namespace SaidaDeTexto {

// A Windows console shows UTF-16 as it is, whatever its code page: the text
// goes there so, and true is returned. False when `fluxo` is no console (a
// file, a pipe, any stream on Linux), and nothing is written.
bool EscreverNoConsole(std::FILE* fluxo, const QString& texto);

// `texto` on stderr, as it stands: on a console as above, otherwise in UTF-8.
void EscreverErro(const QString& texto);

} // namespace SaidaDeTexto
