#include "GerarScriptFaltaRegistroCartoes.h"

#include "ComponentError.h"
#include "Currency.h"
#include "Consulta.h"
#include "DatabaseSession.h"
#include "DateUtility.h"
#include "Progresso.h"
#include "SqlFormatUtility.h"

#include <QDateTime>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A lookup key is compared with [Cartões de Crédito].Descrição, which holds 50.
constexpr qsizetype TamanhoChave = 50;

QString MontarConsultaPagamentos()
{
    QString strSQL;
    strSQL += u"SELECT "
              u"tidmdpu.IDCaixa"
              u",tidmdpu.IDECF"
              u",tidmdpu.IDVenda"
              u",tidmdpu.T011_CCF"
              u",tidmdpu.T011_COO"
              u",tidmdpu.T011_ID"
              u",tidmdpu.T011_DataHoraMovimento"
              u",tidmdpu.T011_FormaDePagto"
              u",tidmdpu.T011_GNF"_s;
    strSQL
        += u",REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS T011_Historico"_s;
    strSQL += u",tidmdpu.T011_IsEstornado"
              u",tidmdpu.T011_Percentual"
              u",tidmdpu.T011_Valor"_s;
    strSQL
        += u",(SELECT TOP(1) mv.Funcionário FROM [Movimentações em Vendas] AS mv WITH (NOLOCK) WHERE mv.Código_Venda = tidmdpu.IDVenda) AS IDFuncionario "_s;
    strSQL += u"FROM "_s;
    strSQL
        += u"dbo.T008_Nfe_Solicitacoes AS tns WITH (NOLOCK) INNER JOIN dbo.NotasFiscais_Itens AS nfi WITH (NOLOCK) "_s;
    strSQL += u"ON "_s;
    strSQL
        += u"tns.T008_IDNF = nfi.Codigo_NF INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu WITH (NOLOCK) "_s;
    strSQL += u"ON "
              u"(tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') "
              u"WHERE "
              u"(tns.T008_Tipo IN (0,11))"_s;
    return strSQL;
}

// The key goes inside '...': a description such as D'ÁVILA CARD must still be
// one literal and find its card.
QString MontarConsultaCartao(const QString& strChave)
{
    QString strSQL;
    strSQL += u"SELECT "
              u"c.Código AS Codigo, "
              u"c.Plano_Conta "
              u"FROM "
              u"[Cartões de Crédito] AS c WITH (NOLOCK) "
              u"WHERE "
              u"((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = '"_s;
    strSQL += SqlFormatUtility::QuotedText(strChave);
    strSQL += u"')"_s;
    return strSQL;
}

// A payment description often reads "NOME  [xx]" while the card register holds
// the name alone: what comes before the first '[', without the spaces around it.
QString ChaveSemComplemento(const QString& strHistorico)
{
    const qsizetype fimNome = strHistorico.indexOf(u'[');
    QStringView nome = QStringView(strHistorico).left(fimNome < 0 ? strHistorico.size() : fimNome);
    while (nome.startsWith(u' '))
        nome = nome.sliced(1);
    while (nome.endsWith(u' '))
        nome.chop(1);
    return nome.left(TamanhoChave).toString();
}

// The movement's date as read: a date-time, a date (a date column, as
// midnight of that day), or the ISO text older drivers give for the newer date
// types ("yyyy-mm-dd hh:mm:ss[.fffffff]"). A null or anything else gives
// nothing, and the payment is left out.
std::optional<QDateTime> DataMovimento(const QVariant& valor)
{
    QDateTime data;
    switch (valor.metaType().id()) {
    case QMetaType::QDateTime:
        data = valor.toDateTime();
        break;
    case QMetaType::QDate:
        data = DateUtility::MakeDateTime(valor.toDate());
        break;
    case QMetaType::QString:
        data = DateUtility::ParseIsoDateTime(valor.toString().trimmed()).value_or(QDateTime());
        break;
    default:
        return std::nullopt;
    }
    if (!data.isValid())
        return std::nullopt;
    // Same wall-clock date and time in UTC spec, so adding a day can never land
    // in a local daylight-saving gap and move the time.
    return DateUtility::MakeDateTime(data.date(), data.time());
}

// The date as the script writes it, or nothing when the script's date form
// cannot hold it: a payment on 31/12/9999 has no next day to fall due on.
std::optional<QString> DataSql(const SqlFormatUtility& objFormato, const QDateTime& data)
{
    const QString texto = DateUtility::DateText(data);
    if (!DateUtility::ParseDateText(texto))
        return std::nullopt;
    return objFormato.FormatSqlDate(texto);
}

QString MontarCabecalhoInsert()
{
    QString strCabecalho;
    strCabecalho += u"INSERT INTO [Movimentações em Cartões de Crédito] "
                    u"("
                    u"[Cartão]"
                    u",[Código_Venda]"
                    u",[Data_Compensado]"
                    u",[Data_Factory]"
                    u",[Data_Movimento]"
                    u",[Data_Vencimento]"
                    u",[Dias_Factory]"
                    u",[Factory]"
                    u",[Número_Cupom_Fiscal]"
                    u",[Plano_Conta]"
                    u",[Origem]"
                    u",[Remessa]"
                    u",[Valor]"
                    u",[Valor_Juros_Factory]"
                    u",[Valor_Líquido_Factory]"
                    u",[IsSelecionar]"
                    u",[Conta_Corrente]"
                    u",[Plano_Conta_Juros]"
                    u",[T006_ID]"
                    u",[Placa]"
                    u",[KM]"
                    u",[Motorista]"
                    u",[Media]"
                    u",[Carro]"
                    u",[Peso]"
                    u",[IsParcela]"
                    u",[IDGestao]"
                    u",[CodigoNSU]"
                    u",[CodigoAUT]"
                    u",[NumParcela]"
                    u",[IDFuncionario]"
                    u",[IsPDVChecked]"
                    u",[TaxaAplicada]"
                    u",[TaxaAdiantamento]"
                    u",[DataConciliacao]"
                    u",[IDCaixa]"
                    u") "_s;
    return strCabecalho;
}

// What a payment row gives its INSERT, read while the row was current, and
// the card found for it.
struct Pagamento {
    QVariant historico;
    QString strHistorico;
    QVariant dataHora;
    QVariant valor;
    QVariant venda;
    QVariant funcionario;
    QVariant caixa;
    std::unique_ptr<Recordset> rsCartao;
};

// The card register holds the name alone where the description adds to it:
// a description that found no card is tried again by its name.
bool PrecisaSegundaBusca(const Pagamento& pagamento)
{
    return pagamento.rsCartao->Eof() && !pagamento.historico.isNull();
}

// Appends the payment's INSERT, with the card found for it. A movement
// without its card, date or amount would be wrong data in a table that feeds
// card reconciliation: such a payment is left out.
void EscreverInsert(QString& strScript, const QString& strCabecalho, const SqlFormatUtility& objFormato,
                    const Pagamento& pagamento)
{
    Recordset& rsCartao = *pagamento.rsCartao;
    if (rsCartao.Eof())
        return;
    const std::optional<QDateTime> dataMovimento = DataMovimento(pagamento.dataHora);
    if (!dataMovimento)
        return;
    // Read once: the amount formatted below is this one, not a second
    // reading of the field.
    const std::optional<Currency> curValor = Currency::TryFromVariant(pagamento.valor);
    if (!curValor)
        return;

    const std::optional<QString> strData = DataSql(objFormato, *dataMovimento);
    const std::optional<QString> strVencimento = DataSql(objFormato, dataMovimento->addDays(1));
    if (!strData || !strVencimento)
        return;
    const QString strValor = objFormato.FormatSqlNumber(QVariant::fromValue(*curValor));

    strScript += strCabecalho;
    strScript += u"VALUES"
                 u"("_s;
    strScript += SqlFormatUtility::BareValue(rsCartao(u"Codigo"_s));
    strScript += u","_s;
    strScript += SqlFormatUtility::BareValue(pagamento.venda);
    strScript += u",NULL"
                 u",NULL"
                 u",'"_s;
    strScript += *strData;
    strScript += u"','"_s;
    strScript += *strVencimento;
    strScript += u"',NULL"
                 u",NULL"
                 u",'0'"
                 u",'"_s;
    strScript += SqlFormatUtility::QuotedText(rsCartao(u"Plano_Conta"_s));
    strScript += u"','VENDA'"
                 u",'0'"
                 u",'"_s;
    strScript += strValor;
    strScript += u"','0'"
                 u",'0'"
                 u",'0'"
                 u",NULL"
                 u",NULL"
                 u",NULL"
                 u",NULL"
                 u",'0'"
                 u",NULL"
                 u",'0'"
                 u",NULL"
                 u",NULL"
                 u",'0'"
                 u",NULL"
                 u",'0'"
                 u",'0'"
                 u",'1'"
                 u",'"_s;
    strScript += SqlFormatUtility::QuotedText(pagamento.funcionario);
    strScript += u"','0'"
                 u",'0'"
                 u",'0'"
                 u",NULL"
                 u","_s;
    strScript += SqlFormatUtility::BareValue(pagamento.caixa);
    strScript += u") "
                 u"\r\n"_s;
}

} // namespace

// For each card payment of the requests: its card, by its description or
// else by the name before '[', and the INSERT of its movement.
QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao, Progresso* progresso)
{
    SqlFormatUtility& objFormato = SqlFormatUtility::Instance();
    QString strScript;

    std::unique_ptr<Recordset> rsPagamentos = Consultar(objConexao, MontarConsultaPagamentos());
    if (rsPagamentos->Eof())
        return strScript;

    const QString strCabecalho = MontarCabecalhoInsert();
    const int colHistorico = rsPagamentos->RequireColumn(u"T011_Historico"_s);
    const int colDataHora = rsPagamentos->RequireColumn(u"T011_DataHoraMovimento"_s);
    const int colValor = rsPagamentos->RequireColumn(u"T011_Valor"_s);
    const int colVenda = rsPagamentos->RequireColumn(u"IDVenda"_s);
    const int colFuncionario = rsPagamentos->RequireColumn(u"IDFuncionario"_s);
    const int colCaixa = rsPagamentos->RequireColumn(u"IDCaixa"_s);

    const auto lerPagamento = [&](Recordset& rs) {
        Pagamento pagamento{rs.Value(colHistorico), {},
                            rs.Value(colDataHora),  rs.Value(colValor),
                            rs.Value(colVenda),     rs.Value(colFuncionario),
                            rs.Value(colCaixa),     nullptr};
        pagamento.strHistorico = SqlFormatUtility::FieldText(pagamento.historico);
        return pagamento;
    };
    // No cache of lookups: each payment runs its own.
    PercorrerEmBlocos<Pagamento>(objConexao, *rsPagamentos, progresso, lerPagamento, [&](std::vector<Pagamento>& pagamentos) {
        auto rsPorDescricao = ConsultarPorLinha(objConexao, pagamentos, [](const Pagamento& pagamento) {
            return MontarConsultaCartao(pagamento.strHistorico.left(TamanhoChave));
        }, progresso);
        for (size_t i = 0; i < pagamentos.size(); ++i)
            pagamentos[i].rsCartao = std::move(rsPorDescricao[i]);

        auto rsPorNome = ConsultarPorLinha(objConexao, pagamentos, [](const Pagamento& pagamento) {
            return PrecisaSegundaBusca(pagamento) ? MontarConsultaCartao(ChaveSemComplemento(pagamento.strHistorico))
                                                  : QString();
        });
        for (size_t i = 0; i < pagamentos.size(); ++i) {
            if (rsPorNome[i])
                pagamentos[i].rsCartao = std::move(rsPorNome[i]);
            EscreverInsert(strScript, strCabecalho, objFormato, pagamentos[i]);
        }
    });
    return strScript;
}
