#include "BenchGenerators.h"

#include "DatabaseSession.h"
#include "Execucao.h"
#include "GerarScriptCentavos.h"
#include "GerarScriptDuplicidadeNF.h"
#include "GerarScriptFaltaRegistroCartoes.h"
#include "Periodo.h"
#include "Progresso.h"
#include "SyntheticDatabase.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A generator as the window and the command line run it: with its progress
// reported at every step into a promise, as the runner reports it.
QString ComProgresso(const std::function<QString(Progresso*)>& gerar)
{
    // BENCH_PROGRESS=0: without it, for its cost.
    static const bool semProgresso = qEnvironmentVariable("BENCH_PROGRESS") == u"0"_s;
    if (semProgresso)
        return gerar(nullptr);
    QPromise<QString> promessa;
    promessa.start();
    AvisoDeProgresso aviso(promessa);
    Progresso* atual = nullptr;
    Progresso progresso([&aviso, &atual] { aviso(*atual); });
    atual = &progresso;
    QString script = gerar(&progresso);
    promessa.finish();
    return script;
}

} // namespace

std::vector<Generator> BenchmarkGenerators()
{
    const QString month = BenchmarkMonth();
    return {
        {u"cents"_s,
            [](DatabaseSession& s) { return ComProgresso([&s](Progresso* p) { return GerarScriptCentavos(s, p); }); }},
        {u"missing records"_s,
            [](DatabaseSession& s) {
                return ComProgresso([&s](Progresso* p) { return GerarScriptFaltaRegistroCartoes(s, p); });
            }},
        {u"duplicates"_s,
            [month](DatabaseSession& s) {
                return ComProgresso([&s, &month](Progresso* p) {
                    return GerarScriptDuplicidadeNF(
                        s,
                        [&month](QString& primeiroDia, QString& ultimoDia) {
                            Periodo::ObterIntervaloPeriodo(month, primeiroDia, ultimoDia);
                        },
                        p);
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
