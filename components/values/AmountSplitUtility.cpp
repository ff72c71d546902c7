#include "AmountSplitUtility.h"

#include "ComponentError.h"

using namespace Qt::StringLiterals;

AmountSplitUtility& AmountSplitUtility::Instance()
{
    static AmountSplitUtility instance;
    return instance;
}

QList<Currency> AmountSplitUtility::SplitAmount(Currency total, short parts, short decimals, short where) const
{
    if (parts < 1)
        throw ComponentError(u"Divisão de valor em %1 parcelas: é necessária ao menos uma."_s.arg(parts));
    if (decimals < 0 || decimals > 4)
        throw ComponentError(u"Divisão de valor com %1 casas decimais: aceitas de 0 a 4."_s.arg(decimals));
    if (where != 1 && where != 2)
        throw ComponentError(u"Divisão de valor: posição da sobra %1 inválida (1 = primeira, 2 = última)."_s.arg(where));

    qint64 unit = 1; // one unit at `decimals` places, in ticks
    for (int i = decimals; i < 4; ++i)
        unit *= 10;

    // Integer division truncates toward zero, so a negative total splits as the
    // mirror of its positive. Every term below has the total's sign and a
    // magnitude no larger than it, so nothing can overflow, even at the limits.
    const qint64 ticks = total.Ticks();
    const qint64 base = ticks / parts / unit * unit;
    const qint64 remainder = ticks - base * parts; // |remainder| < parts * unit
    const qint64 leftoverUnits = remainder / unit;  // |leftoverUnits| < parts
    const qint64 residue = remainder % unit;        // below one unit
    const qint64 step = ticks < 0 ? -unit : unit;

    QList<Currency> result(parts, Currency::FromTicks(base));
    const qint64 count = leftoverUnits < 0 ? -leftoverUnits : leftoverUnits;
    for (qint64 i = 0; i < count; ++i) {
        const qsizetype index = where == 1 ? i : parts - 1 - i;
        result[index] = Currency::FromTicks(result[index].Ticks() + step);
    }
    const qsizetype holder = where == 1 ? 0 : parts - 1;
    result[holder] = Currency::FromTicks(result[holder].Ticks() + residue);
    return result;
}
