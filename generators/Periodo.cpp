#include "Periodo.h"

#include "ComponentError.h"
#include "DateUtility.h"

using namespace Qt::StringLiterals;

namespace Periodo {

QStringList MesesDoPeriodo(const QDate& hoje)
{
    QStringList meses;
    for (int k = 0; k < 7; ++k) {
        // addMonths keeps the month whole: 31 March minus one month is
        // 28/29 February, never 3 March.
        meses.append(hoje.addMonths(-k).toString(u"MM/yyyy"_s));
    }
    return meses;
}

void ObterIntervaloPeriodo(const QString& mesEscolhido, QString& primeiroDia, QString& ultimoDia)
{
    primeiroDia = u"01/"_s + mesEscolhido;
    // Day first, always: "01/02/2026" is 1 February, never 2 January.
    const QDate inicio = QDate::fromString(primeiroDia, u"dd/MM/yyyy"_s);
    if (!inicio.isValid() || mesEscolhido.size() != 7)
        throw ComponentError(u"Período inválido: \"%1\"."_s.arg(mesEscolhido));
    ultimoDia = DateUtility::DateText(DateUtility::Instance().PeriodEndDate(inicio));
}

} // namespace Periodo
