#pragma once

#include <QByteArray>
#include <QString>

// Where --saida points. A regular file, or a name not yet there, is replaced
// all or nothing: a temporary file beside it, renamed over it at the end. A
// device or a pipe (/dev/null, a named pipe with a reader, NUL on Windows) is
// written as it is, never replaced.
namespace ArquivoDeSaida {

// Empty, or why the script could not go to `caminho`: checked before the
// database is reached, so that a typo costs no generation.
QString Verificar(const QString& caminho);

// Writes `bytes` to `caminho`; throws ComponentError, in Portuguese, naming
// the file, when a byte did not arrive.
void Gravar(const QString& caminho, const QByteArray& bytes);

} // namespace ArquivoDeSaida
