#include "GerarScriptFaltaRegistroCartoes.h"

#include "ComponentError.h"
#include "Currency.h"
#include "DatabaseSession.h"
#include "DateUtility.h"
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
    strSQL += u"SELECT "_s;
    strSQL += u"tidmdpu.IDCaixa"_s;
    strSQL += u",tidmdpu.IDECF"_s;
    strSQL += u",tidmdpu.IDVenda"_s;
    strSQL += u",tidmdpu.T011_CCF"_s;
    strSQL += u",tidmdpu.T011_COO"_s;
    strSQL += u",tidmdpu.T011_ID"_s;
    strSQL += u",tidmdpu.T011_DataHoraMovimento"_s;
    strSQL += u",tidmdpu.T011_FormaDePagto"_s;
    strSQL += u",tidmdpu.T011_GNF"_s;
    strSQL
        += u",REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS T011_Historico"_s;
    strSQL += u",tidmdpu.T011_IsEstornado"_s;
    strSQL += u",tidmdpu.T011_Percentual"_s;
    strSQL += u",tidmdpu.T011_Valor"_s;
    strSQL
        += u",(SELECT TOP(1) mv.Funcionário FROM [Movimentações em Vendas] AS mv WITH (NOLOCK) WHERE mv.Código_Venda = tidmdpu.IDVenda) AS IDFuncionario "_s;
    strSQL += u"FROM "_s;
    strSQL
        += u"dbo.T008_Nfe_Solicitacoes AS tns WITH (NOLOCK) INNER JOIN dbo.NotasFiscais_Itens AS nfi WITH (NOLOCK) "_s;
    strSQL += u"ON "_s;
    strSQL
        += u"tns.T008_IDNF = nfi.Codigo_NF INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu WITH (NOLOCK) "_s;
    strSQL += u"ON "_s;
    strSQL += u"(tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') "_s;
    strSQL += u"WHERE "_s;
    strSQL += u"(tns.T008_Tipo IN (0,11))"_s;
    return strSQL;
}

// The key goes inside '...': a description such as D'ÁVILA CARD must still be
// one literal and find its card.
QString MontarConsultaCartao(const QString& strChave)
{
    QString strSQL;
    strSQL += u"SELECT "_s;
    strSQL += u"c.Código AS Codigo, "_s;
    strSQL += u"c.Plano_Conta "_s;
    strSQL += u"FROM "_s;
    strSQL += u"[Cartões de Crédito] AS c WITH (NOLOCK) "_s;
    strSQL += u"WHERE "_s;
    strSQL += u"((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = '"_s;
    strSQL += SqlFormatUtility::QuotedText(strChave);
    strSQL += u"')"_s;
    return strSQL;
}

std::unique_ptr<Recordset> Consultar(DatabaseSession& objConexao, const QString& strSQL)
{
    short cursorType = 0;
    short lockType = 1;
    return objConexao.Query(strSQL, cursorType, lockType, true);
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

// The movement's date as read. A date-time only: text the backend could not read
// as one (or a null) gives nothing, and the payment is left out.
std::optional<QDateTime> DataMovimento(const QVariant& valor)
{
    if (valor.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime data = valor.toDateTime();
    if (!data.isValid())
        return std::nullopt;
    // Same wall-clock date and time in UTC spec, so adding a day can never land
    // in a local daylight-saving gap and move the time.
    return DateUtility::MakeDateTime(data.date(), data.time());
}

int Coluna(const Recordset& rs, const QString& strNome)
{
    const int indice = rs.ColumnIndex(strNome);
    if (indice < 0)
        throw ComponentError(u"A consulta de pagamentos não retornou a coluna %1."_s.arg(strNome));
    return indice;
}

QString MontarCabecalhoInsert()
{
    QString strCabecalho;
    strCabecalho += u"INSERT INTO [Movimentações em Cartões de Crédito] "_s;
    strCabecalho += u"("_s;
    strCabecalho += u"[Cartão]"_s;
    strCabecalho += u",[Código_Venda]"_s;
    strCabecalho += u",[Data_Compensado]"_s;
    strCabecalho += u",[Data_Factory]"_s;
    strCabecalho += u",[Data_Movimento]"_s;
    strCabecalho += u",[Data_Vencimento]"_s;
    strCabecalho += u",[Dias_Factory]"_s;
    strCabecalho += u",[Factory]"_s;
    strCabecalho += u",[Número_Cupom_Fiscal]"_s;
    strCabecalho += u",[Plano_Conta]"_s;
    strCabecalho += u",[Origem]"_s;
    strCabecalho += u",[Remessa]"_s;
    strCabecalho += u",[Valor]"_s;
    strCabecalho += u",[Valor_Juros_Factory]"_s;
    strCabecalho += u",[Valor_Líquido_Factory]"_s;
    strCabecalho += u",[IsSelecionar]"_s;
    strCabecalho += u",[Conta_Corrente]"_s;
    strCabecalho += u",[Plano_Conta_Juros]"_s;
    strCabecalho += u",[T006_ID]"_s;
    strCabecalho += u",[Placa]"_s;
    strCabecalho += u",[KM]"_s;
    strCabecalho += u",[Motorista]"_s;
    strCabecalho += u",[Media]"_s;
    strCabecalho += u",[Carro]"_s;
    strCabecalho += u",[Peso]"_s;
    strCabecalho += u",[IsParcela]"_s;
    strCabecalho += u",[IDGestao]"_s;
    strCabecalho += u",[CodigoNSU]"_s;
    strCabecalho += u",[CodigoAUT]"_s;
    strCabecalho += u",[NumParcela]"_s;
    strCabecalho += u",[IDFuncionario]"_s;
    strCabecalho += u",[IsPDVChecked]"_s;
    strCabecalho += u",[TaxaAplicada]"_s;
    strCabecalho += u",[TaxaAdiantamento]"_s;
    strCabecalho += u",[DataConciliacao]"_s;
    strCabecalho += u",[IDCaixa]"_s;
    strCabecalho += u") "_s;
    return strCabecalho;
}

} // namespace

QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao)
{
    SqlFormatUtility& objFormato = SqlFormatUtility::Instance();
    QString strScript;

    std::unique_ptr<Recordset> rsPagamentos = Consultar(objConexao, MontarConsultaPagamentos());
    if (rsPagamentos->Eof())
        return strScript;

    const QString strCabecalho = MontarCabecalhoInsert();
    const int colHistorico = Coluna(*rsPagamentos, u"T011_Historico"_s);
    const int colDataHora = Coluna(*rsPagamentos, u"T011_DataHoraMovimento"_s);
    const int colValor = Coluna(*rsPagamentos, u"T011_Valor"_s);
    const int colVenda = Coluna(*rsPagamentos, u"IDVenda"_s);
    const int colFuncionario = Coluna(*rsPagamentos, u"IDFuncionario"_s);
    const int colCaixa = Coluna(*rsPagamentos, u"IDCaixa"_s);

    for (; !rsPagamentos->Eof(); rsPagamentos->MoveNext()) {
        const QVariant historico = rsPagamentos->Value(colHistorico);
        const QString strHistorico = SqlFormatUtility::FieldText(historico);

        // No cache of lookups: each payment runs its own.
        std::unique_ptr<Recordset> rsCartao
            = Consultar(objConexao, MontarConsultaCartao(strHistorico.left(TamanhoChave)));
        if (rsCartao->Eof() && !historico.isNull())
            rsCartao = Consultar(objConexao, MontarConsultaCartao(ChaveSemComplemento(strHistorico)));

        // A movement without its card, date or amount would be wrong data in a
        // table that feeds card reconciliation: such a payment is left out.
        if (rsCartao->Eof())
            continue;
        const std::optional<QDateTime> dataMovimento = DataMovimento(rsPagamentos->Value(colDataHora));
        if (!dataMovimento)
            continue;
        const QVariant valor = rsPagamentos->Value(colValor);
        if (!Currency::TryFromVariant(valor))
            continue;

        const QString strData = objFormato.FormatSqlDate(DateUtility::DateText(*dataMovimento));
        const QString strVencimento = objFormato.FormatSqlDate(DateUtility::DateText(dataMovimento->addDays(1)));
        const QString strValor = objFormato.FormatSqlNumber(valor);

        strScript += strCabecalho;
        strScript += u"VALUES"_s;
        strScript += u"("_s;
        strScript += SqlFormatUtility::BareValue((*rsCartao)(u"Codigo"_s));
        strScript += u","_s;
        strScript += SqlFormatUtility::BareValue(rsPagamentos->Value(colVenda));
        strScript += u",NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",'"_s;
        strScript += strData;
        strScript += u"','"_s;
        strScript += strVencimento;
        strScript += u"',NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",'0'"_s;
        strScript += u",'"_s;
        strScript += SqlFormatUtility::QuotedText((*rsCartao)(u"Plano_Conta"_s));
        strScript += u"','VENDA'"_s;
        strScript += u",'0'"_s;
        strScript += u",'"_s;
        strScript += strValor;
        strScript += u"','0'"_s;
        strScript += u",'0'"_s;
        strScript += u",'0'"_s;
        strScript += u",NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",'0'"_s;
        strScript += u",NULL"_s;
        strScript += u",'0'"_s;
        strScript += u",NULL"_s;
        strScript += u",NULL"_s;
        strScript += u",'0'"_s;
        strScript += u",NULL"_s;
        strScript += u",'0'"_s;
        strScript += u",'0'"_s;
        strScript += u",'1'"_s;
        strScript += u",'"_s;
        strScript += SqlFormatUtility::QuotedText(rsPagamentos->Value(colFuncionario));
        strScript += u"','0'"_s;
        strScript += u",'0'"_s;
        strScript += u",'0'"_s;
        strScript += u",NULL"_s;
        strScript += u","_s;
        strScript += SqlFormatUtility::BareValue(rsPagamentos->Value(colCaixa));
        strScript += u") "_s;
        strScript += u"\r\n"_s;
    }
    return strScript;
}
