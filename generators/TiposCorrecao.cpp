#include "TiposCorrecao.h"

#include "GerarScriptCentavos.h"
#include "GerarScriptFaltaRegistroCartoes.h"

using namespace Qt::StringLiterals;

const QList<TipoCorrecao>& TiposCorrecao()
{
    static const QList<TipoCorrecao> tipos = {
        {u"T008: Corrigir Centavos"_s,
         u"Correção de centavos em meios de pagamento cartão"_s,
         false,
         [](DatabaseSession& objConexao, const ObterIntervaloPeriodoFn&, Progresso* progresso) {
             return GerarScriptCentavos(objConexao, progresso);
         }},
        {u"T008: Falta de registro tabela [Mov. em Vendas Cartão]"_s,
         u"Correção de falta de registro da tabela [Movimentação em Vendas - Cartões]"_s,
         false,
         [](DatabaseSession& objConexao, const ObterIntervaloPeriodoFn&, Progresso* progresso) {
             return GerarScriptFaltaRegistroCartoes(objConexao, progresso);
         }},
        {u"Periodo: Corrigir duplicidade em NFs onde uma diverge valor "_s,
         u"Correção de NFs que encontra-se em duplicidade devido a perca de banco e importação de XML, sem setar "
         u"posição da numeração da nota corretamente"_s,
         true,
         &GerarScriptDuplicidadeNF},
    };
    return tipos;
}
