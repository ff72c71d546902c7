#pragma once

#include "Currency.h"

#include <QList>

// Divides an amount into parts that add up to it exactly.
class AmountSplitUtility
{
public:
    // The global object, created on first use.
    static AmountSplitUtility& Instance();

    // Each part is total / parts truncated to `decimals` places; the units left
    // over at that precision go out one each, from the first part on when
    // `where` is 1, from the last part backwards when it is 2. A residue below
    // one unit goes to the first part (the last, with 2). The result starts at
    // index 0 and holds `parts` elements. parts < 1 throws ComponentError.
    QList<Currency> SplitAmount(Currency total, short parts, short decimals, short where) const;
};
