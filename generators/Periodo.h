#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The reporting period of the month-based correction.
namespace Periodo {

// The month of `hoje` and the six before it, newest first, as "MM/yyyy".
QStringList MesesDoPeriodo(const QDate& hoje);

// From a chosen month item ("MM/yyyy"): the first-day text "01/MM/yyyy" and the
// closing-date text (last day of the month at 23:59:59.997, as date text).
// The values the two arguments hold on entry are not used. A text that is not
// a month item throws ComponentError.
void ObterIntervaloPeriodo(const QString& mesEscolhido, QString& primeiroDia, QString& ultimoDia);

} // namespace Periodo
