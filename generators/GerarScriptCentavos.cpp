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
std::optional<short> PartCount(const QVariant& qtde)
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

} // namespace

QString GerarScriptCentavos(DatabaseSession& objConexao, Progresso* progresso)
{
    QString strScript;

    QString sql;
    sql += u"SELECT "
           u"n.Codigo_Venda,t.T008_IDNF,m.ValorTotalDaNota "
           u"FROM "
           u"T008_Nfe_Solicitacoes AS t WITH (NOLOCK) INNER JOIN NotasFiscais_Itens AS n WITH (NOLOCK) "
           u"ON "
           u"t.T008_IDNF = n.Codigo_NF INNER JOIN NotasFiscais_Movimentos as m WITH (NOLOCK) "
           u"ON "
           u"t.T008_IDNF = m.Codigo"_s;
    const std::unique_ptr<Recordset> rsSolicitacoes = Consultar(objConexao, sql);

    const int colCodigoVenda = rsSolicitacoes->RequireColumn(u"Codigo_Venda"_s);
    const int colValorTotal = rsSolicitacoes->RequireColumn(u"ValorTotalDaNota"_s);
    if (progresso)
        progresso->Iniciar(rsSolicitacoes->RowCount());
    qsizetype examinadas = 0;

    // The requests go in blocks: the group queries of a block travel
    // together, then the movement queries of the block's qualifying sales.
    // Each query is still issued once per row, and the statements come out in
    // the order of the request rows.
    struct Venda {
        QString strVenda;
        QVariant valorTotal;
        QList<Currency> arrPartes; // empty when the sale adds nothing
    };
    QList<Venda> bloco;
    QStringList sqlGrupos;
    QStringList sqlMovimentos;
    while (!rsSolicitacoes->Eof()) {
        bloco.clear();
        sqlGrupos.clear();
        for (; !rsSolicitacoes->Eof() && bloco.size() < objConexao.StatementsPerRoundTrip(); rsSolicitacoes->MoveNext()) {
            Venda venda{SqlFormatUtility::QuotedText(rsSolicitacoes->Value(colCodigoVenda)),
                        rsSolicitacoes->Value(colValorTotal), {}};
            sqlGrupos << MontarConsultaGrupos(venda.strVenda);
            bloco << std::move(venda);
        }
        const std::vector<std::unique_ptr<Recordset>> rsGrupos = ConsultarLote(objConexao, sqlGrupos);

        sqlMovimentos.clear();
        for (qsizetype i = 0; i < bloco.size(); ++i) {
            // Only the first group decides, in the order the server returns them.
            const Recordset& grupos = *rsGrupos.at(size_t(i));
            std::optional<short> intPartes;
            if (!grupos.Eof())
                intPartes = PartCount(grupos.Value(grupos.RequireColumn(u"Qtde"_s)));
            const std::optional<Currency> curTotal = intPartes && *intPartes > 1
                ? Currency::TryFromVariant(bloco.at(i).valorTotal)
                : std::nullopt;
            if (curTotal) {
                bloco[i].arrPartes = AmountSplitUtility::Instance().SplitAmount(*curTotal, *intPartes, 2, 1);
                sqlMovimentos << MontarConsultaMovimentos(bloco.at(i).strVenda);
            }
        }
        const std::vector<std::unique_ptr<Recordset>> rsMovimentos = ConsultarLote(objConexao, sqlMovimentos);

        size_t proximo = 0;
        for (const Venda& venda : std::as_const(bloco)) {
            if (!venda.arrPartes.isEmpty())
                EscreverCorrecoes(strScript, venda.strVenda, venda.arrPartes, *rsMovimentos.at(proximo++));
        }
        examinadas += bloco.size();
        if (progresso)
            progresso->Examinadas(examinadas);
    }

    return strScript;
}
