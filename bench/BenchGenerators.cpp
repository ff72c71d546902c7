#include "BenchGenerators.h"

#include "DatabaseSession.h"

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

std::vector<qint64> BenchmarkSizes(int argc, char** argv, std::vector<qint64> defaults)
{
    std::vector<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toLongLong());
    return sizes.empty() ? defaults : sizes;
}

int BenchmarkSetting(const char* variable, int fallback)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariableIntValue(variable) : fallback;
}

void OpenBenchmarkSession(DatabaseSession& session, const QString& connection)
{
    short mode = 3, options = 0, timeout = 30;
    QString text = connection;
    session.Open(mode, options, timeout, text);
}

void Print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}
