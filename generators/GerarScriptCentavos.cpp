#include "GerarScriptCentavos.h"

#include "DatabaseSession.h"

QString GerarScriptCentavos(DatabaseSession& objConexao)
{
    Q_UNUSED(objConexao);
    return {};
}
