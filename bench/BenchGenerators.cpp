#include "BenchGenerators.h"

#include "GerarScriptCentavos.h"
#include "GerarScriptDuplicidadeNF.h"
#include "GerarScriptFaltaRegistroCartoes.h"
#include "Periodo.h"
#include "SyntheticDatabase.h"

#include <algorithm>

using namespace Qt::StringLiterals;

std::vector<Generator> BenchmarkGenerators()
{
    const QString month = BenchmarkMonth();
    return {
        {u"cents"_s, [](DatabaseSession& s) { return GerarScriptCentavos(s); }},
        {u"missing records"_s, [](DatabaseSession& s) { return GerarScriptFaltaRegistroCartoes(s); }},
        {u"duplicates"_s,
            [month](DatabaseSession& s) {
                return GerarScriptDuplicidadeNF(s, [&month](QString& primeiroDia, QString& ultimoDia) {
                    Periodo::ObterIntervaloPeriodo(month, primeiroDia, ultimoDia);
                });
            }},
    };
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
