#include "Periodo.h"

#include "ComponentError.h"
#include "DateUtility.h"

using namespace Qt::StringLiterals;

namespace Periodo {

QStringList MesesDoPeriodo(const QDate& hoje)
{
    if (!hoje.isValid())
        throw ComponentError(u"Data de hoje inválida para a lista de meses."_s);
    QStringList meses;
    meses.reserve(7);
    for (int k = 0; k < 7; ++k) {
        // addMonths keeps the month whole: 31 March minus one month is
        // 28/29 February, never 3 March.
        meses.append(hoje.addMonths(-k).toString(u"MM/yyyy"_s));
    }
    return meses;
}

void ObterIntervaloPeriodo(const QString& mesEscolhido, QString& primeiroDia, QString& ultimoDia)
{
    const QString inicioTexto = u"01/"_s + mesEscolhido;
    // Day first, always, and at fixed positions: "01/02/2026" is 1 February,
    // never 2 January; "01/2/2026" or an empty choice is refused, not guessed.
    const auto inicio = DateUtility::ParseDateText(inicioTexto);
    if (!inicio || inicioTexto.size() != 10)
        throw ComponentError(u"Mês do período inválido: \"%1\" (esperado MM/aaaa)."_s.arg(mesEscolhido));
    const QDateTime fim = DateUtility::Instance().PeriodEndDate(inicio->date());
    primeiroDia = inicioTexto;
    ultimoDia = DateUtility::DateText(fim);
}

} // namespace Periodo
