// Money read from text and from floating values, and amounts split into parts:
// no undefined behaviour; an amount read from text survives the way the
// scripts write it; the parts always add up to the total.
#include "AmountSplitUtility.h"
#include "ComponentError.h"
#include "Currency.h"
#include "FuzzSupport.h"
#include "SqlFormatUtility.h"

using namespace Qt::StringLiterals;

namespace {

void CheckRoundTrip(Currency amount, const QByteArray& shown)
{
    const QString written = SqlFormatUtility::Instance().FormatSqlNumber(QVariant::fromValue(amount));
    FUZZ_CHECK(Currency::TryFromText(written) == amount, "%s: written %s reads back otherwise", shown.constData(),
               Shown(written).constData());
    FUZZ_CHECK(Currency::TryFromText(amount.ToString()) == amount, "%s: ToString %s reads back otherwise",
               shown.constData(), Shown(amount.ToString()).constData());
}

void CheckSplit(Currency total, short parts, short decimals, short where)
{
    const QList<Currency> split = AmountSplitUtility::Instance().SplitAmount(total, parts, decimals, where);
    FUZZ_CHECK(split.size() == parts, "%lld in %d parts: %lld parts", qlonglong(total.Ticks()), parts,
               qlonglong(split.size()));
    // The sum is taken in 128 bits, so that a wrong part cannot hide in a wrap.
    __int128 sum = 0;
    for (const Currency part : split)
        sum += part.Ticks();
    FUZZ_CHECK(sum == total.Ticks(), "%lld in %d parts (%d decimals, leftover at %d) do not add up",
               qlonglong(total.Ticks()), parts, decimals, where);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzReader in(data, size);
    switch (in.Take<std::uint8_t>() % 5) {
    case 0: {
        const QString text = in.Rest();
        if (const auto amount = Currency::TryFromText(text))
            CheckRoundTrip(*amount, Shown(text));
        break;
    }
    case 1: {
        const double value = in.Take<double>();
        if (const auto amount = Currency::TryFromVariant(value))
            CheckRoundTrip(*amount, QByteArray::number(value, 'g', 17));
        break;
    }
    case 2: {
        const QString text = in.Rest();
        const double value = text.toDouble();
        if (const auto amount = Currency::TryFromVariant(value))
            CheckRoundTrip(*amount, Shown(text));
        if (const auto amount = Currency::TryFromVariant(text.toFloat()))
            CheckRoundTrip(*amount, Shown(text));
        break;
    }
    case 3: {
        const float value = in.Take<float>();
        if (const auto amount = Currency::TryFromVariant(value))
            CheckRoundTrip(*amount, QByteArray::number(value, 'g', 9));
        break;
    }
    default: {
        const Currency total = Currency::FromTicks(in.Take<qint64>());
        const short parts = short(1 + in.Take<std::uint16_t>() % 32767);
        const std::uint8_t constants = in.Take<std::uint8_t>();
        CheckSplit(total, parts, 2, 1); // as the cents correction splits
        CheckSplit(total, parts, short(constants % 5), short(1 + (constants >> 3) % 2));
        break;
    }
    }
    return 0;
}
