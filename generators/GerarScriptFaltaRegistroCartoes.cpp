#include "GerarScriptFaltaRegistroCartoes.h"

#include "DatabaseSession.h"

QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao)
{
    Q_UNUSED(objConexao);
    return {};
}
