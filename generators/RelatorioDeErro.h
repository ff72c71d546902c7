#pragma once

#include <QString>

// The error report's text, the same in the window's report and on the
// command line's stderr: what failed, in the database's or the component's
// own words (which never carry a password).
namespace RelatorioDeErro {

QString Texto(const QString& mensagem);

} // namespace RelatorioDeErro
