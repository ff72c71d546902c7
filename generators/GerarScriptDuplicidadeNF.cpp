#include "GerarScriptDuplicidadeNF.h"

#include "DatabaseSession.h"

QString GerarScriptDuplicidadeNF(DatabaseSession& objConexao, const ObterIntervaloPeriodoFn& ObterIntervaloPeriodo)
{
    Q_UNUSED(objConexao);
    Q_UNUSED(ObterIntervaloPeriodo);
    return {};
}
