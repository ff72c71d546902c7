#pragma once

#include <QString>

// The reasons the system gives for a failed file operation, in Portuguese:
// the common ones from a table of their own, the others as the C library or
// Qt words them (English, unless a Portuguese locale is installed).
namespace MotivoDoSistema {

// The reason of an errno value.
QString DoErrno(int codigo);

// A reason as Qt's file classes word it (errorString()), in Portuguese when
// it is one of the common ones.
QString Traduzir(const QString& motivo);

} // namespace MotivoDoSistema
