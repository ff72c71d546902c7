#include "GerarScriptCentavos.h"

#include "AmountSplitUtility.h"
#include "ComponentError.h"
#include "Currency.h"
#include "Consulta.h"
#include "DatabaseSession.h"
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

} // namespace

QString GerarScriptCentavos(DatabaseSession& objConexao)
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

    std::unique_ptr<Recordset> rsGrupos;
    std::unique_ptr<Recordset> rsMovimentos;
    while (!rsSolicitacoes->Eof()) {
        const QString strVenda = SqlFormatUtility::QuotedText(rsSolicitacoes->Value(colCodigoVenda));

        sql.clear();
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
        rsGrupos = Consultar(objConexao, sql);

        // Only the first group decides, in the order the server returns them.
        std::optional<short> intPartes;
        if (!rsGrupos->Eof())
            intPartes = PartCount(rsGrupos->Value(rsGrupos->RequireColumn(u"Qtde"_s)));
        const std::optional<Currency> curTotal = intPartes && *intPartes > 1
            ? Currency::TryFromVariant(rsSolicitacoes->Value(colValorTotal))
            : std::nullopt;
        if (curTotal) {
            const QList<Currency> arrPartes = AmountSplitUtility::Instance().SplitAmount(*curTotal, *intPartes, 2, 1);

            sql.clear();
            sql += u"SELECT "
                   u"Código "
                   u"FROM "
                   u"[Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) "
                   u"WHERE "
                   u"(m.Código_Venda = '"_s;
            sql += strVenda;
            sql += u"')"_s;
            rsMovimentos = Consultar(objConexao, sql);

            const int colCodigo = rsMovimentos->RequireColumn(u"Código"_s);
            // A movement row beyond the last part gets no statement: its value
            // is left as it is rather than guessed.
            for (qsizetype intPosicao = 0; !rsMovimentos->Eof() && intPosicao < arrPartes.size(); ++intPosicao) {
                strScript += u"UPDATE "
                             u"[Movimentações em Cartões de Crédito] "
                             u"SET "
                             u"Valor = '"_s;
                strScript
                    += SqlFormatUtility::Instance().FormatSqlNumber(QVariant::fromValue(arrPartes.at(intPosicao)));
                strScript += u"' "
                             u"WHERE "
                             u"(Código = '"_s;
                strScript += SqlFormatUtility::QuotedText(rsMovimentos->Value(colCodigo));
                strScript += u"') AND "
                             u"(Código_Venda = '"_s;
                strScript += strVenda;
                strScript += u"') "
                             u"\r\n"_s;
                rsMovimentos->MoveNext();
            }
        }

        rsSolicitacoes->MoveNext();
    }

    return strScript;
}
