#include "GerarScriptCentavos.h"

#include "AmountSplitUtility.h"
#include "ComponentError.h"
#include "Currency.h"
#include "Consulta.h"
#include "DatabaseSession.h"
#include "Progresso.h"
#include "SqlFormatUtility.h"
#include "WholeNumber.h"

#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Qtde as a part count: a whole number that fits a 16-bit count. Anything else
// (null, a fraction, text, more than 32767) gives nothing, and the sale is left
// untouched rather than split into a guessed number of parts.
std::optional<short> QuantidadePartes(const QVariant& qtde)
{
    const std::optional<qint64> count = WholeNumber::Read(qtde, WholeNumber::TextPolicy::Refused);
    if (!count || *count < std::numeric_limits<short>::min() || *count > std::numeric_limits<short>::max())
        return std::nullopt;
    return short(*count);
}

QString MontarConsultaGrupos(const QString& strVenda)
{
    QString sql;
    sql += u"SELECT "
           u"t.T011_Valor AS Valor, "
           u"COUNT(m.Código) AS Qtde "
           u"FROM "
           u"[Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS t WITH (NOLOCK) "
           u"ON "
           u"m.Código_Venda = t.IDVenda "
           u"WHERE "
           u"(t.T011_FormaDePagto = 'Cartão') AND "
           u"(t.IDVenda = '"_s;
    sql += strVenda;
    sql += u"') "
           u"GROUP BY "
           u"t.T011_Valor"_s;
    return sql;
}

QString MontarConsultaMovimentos(const QString& strVenda)
{
    QString sql;
    sql += u"SELECT "
           u"Código "
           u"FROM "
           u"[Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) "
           u"WHERE "
           u"(m.Código_Venda = '"_s;
    sql += strVenda;
    sql += u"')"_s;
    return sql;
}

// A sale of the request query: its code as the queries and the script
// write it, and the note total to divide.
struct Venda {
    QString strVenda;
    QVariant valorTotal;
    // One part per movement row when the sale qualifies; nothing otherwise.
    std::optional<QList<Currency>> arrPartes;
};

// The sale qualifies when its first card-payment group, in the order the
// server returns them, counts more than one movement and its note total is
// money: the total is then divided into that many parts.
std::optional<QList<Currency>> Partes(const Venda& venda, const Recordset& rsGrupos)
{
    if (rsGrupos.Eof())
        return std::nullopt;
    const std::optional<short> intPartes = QuantidadePartes(rsGrupos.Value(rsGrupos.RequireColumn(u"Qtde"_s)));
    if (!intPartes || *intPartes <= 1)
        return std::nullopt;
    const std::optional<Currency> curTotal = Currency::TryFromVariant(venda.valorTotal);
    if (!curTotal)
        return std::nullopt;
    return AmountSplitUtility::Instance().SplitAmount(*curTotal, *intPartes, 2, 1);
}

// One UPDATE per movement row, the k-th row getting the k-th part. A movement
// row beyond the last part gets no statement: its value is left as it is
// rather than guessed.
void EscreverCorrecoes(QString& strScript, const QString& strVenda, const QList<Currency>& arrPartes,
                       Recordset& rsMovimentos)
{
    const int colCodigo = rsMovimentos.RequireColumn(u"Código"_s);
    for (qsizetype intPosicao = 0; !rsMovimentos.Eof() && intPosicao < arrPartes.size(); ++intPosicao) {
        strScript += u"UPDATE "
                     u"[Movimentações em Cartões de Crédito] "
                     u"SET "
                     u"Valor = '"_s;
        strScript += SqlFormatUtility::Instance().FormatSqlNumber(QVariant::fromValue(arrPartes.at(intPosicao)));
        strScript += u"' "
                     u"WHERE "
                     u"(Código = '"_s;
        strScript += SqlFormatUtility::QuotedText(rsMovimentos.Value(colCodigo));
        strScript += u"') AND "
                     u"(Código_Venda = '"_s;
        strScript += strVenda;
        strScript += u"') "
                     u"\r\n"_s;
        rsMovimentos.MoveNext();
    }
}

QString MontarConsultaSolicitacoes()
{
    QString sql;
    sql += u"SELECT "
           u"n.Codigo_Venda,t.T008_IDNF,m.ValorTotalDaNota "
           u"FROM "
           u"T008_Nfe_Solicitacoes AS t WITH (NOLOCK) INNER JOIN NotasFiscais_Itens AS n WITH (NOLOCK) "
           u"ON "
           u"t.T008_IDNF = n.Codigo_NF INNER JOIN NotasFiscais_Movimentos as m WITH (NOLOCK) "
           u"ON "
           u"t.T008_IDNF = m.Codigo"_s;
    return sql;
}

} // namespace

// For each sale of the requests: its card-payment groups; when it qualifies,
// its movements, each given its part of the total.
QString GerarScriptCentavos(DatabaseSession& objConexao, Progresso* progresso)
{
    QString strScript;
    const std::unique_ptr<Recordset> rsSolicitacoes = Consultar(objConexao, MontarConsultaSolicitacoes());
    const int colCodigoVenda = rsSolicitacoes->RequireColumn(u"Codigo_Venda"_s);
    const int colValorTotal = rsSolicitacoes->RequireColumn(u"ValorTotalDaNota"_s);

    const auto lerVenda = [&](Recordset& rs) {
        return Venda{SqlFormatUtility::QuotedText(rs.Value(colCodigoVenda)), rs.Value(colValorTotal), std::nullopt};
    };
    PercorrerEmBlocos<Venda>(objConexao, *rsSolicitacoes, progresso, lerVenda, [&](std::vector<Venda>& vendas) {
        const auto rsGrupos = ConsultarPorLinha(objConexao, vendas, [](const Venda& venda) {
            return MontarConsultaGrupos(venda.strVenda);
        }, progresso);
        for (size_t i = 0; i < vendas.size(); ++i)
            vendas[i].arrPartes = Partes(vendas[i], *rsGrupos[i]);

        const auto rsMovimentos = ConsultarPorLinha(objConexao, vendas, [](const Venda& venda) {
            return venda.arrPartes ? MontarConsultaMovimentos(venda.strVenda) : QString();
        });
        for (size_t i = 0; i < vendas.size(); ++i) {
            if (rsMovimentos[i])
                EscreverCorrecoes(strScript, vendas[i].strVenda, *vendas[i].arrPartes, *rsMovimentos[i]);
        }
    });
    return strScript;
}
