#include "GerarScriptFaltaRegistroCartoes.h"

#include "ComponentError.h"
#include "Currency.h"
#include "Consulta.h"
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

// Payments read before the script's final size is estimated from them.
constexpr qsizetype AmostraReserva = 64;
// The estimate is trusted up to this many characters (256 MiB); past it the
// script grows by doubling.
constexpr qsizetype ReservaMaxima = qsizetype(128) << 20;

// Reserves, for a script that holds `feitos` of `total` rows, its final size
// at the same average per row, plus an eighth for the spread.
void ReservarRestante(QString& script, qsizetype feitos, qsizetype total)
{
    const qsizetype porLinha = script.size() / feitos + 1;
    const qsizetype restantes = total - feitos;
    if (restantes > (ReservaMaxima - script.size()) / porLinha)
        script.reserve(qMax(ReservaMaxima, script.size()));
    else
        script.reserve(script.size() + restantes * porLinha * 9 / 8);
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

} // namespace

QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao)
{
    SqlFormatUtility& objFormato = SqlFormatUtility::Instance();
    QString strScript;

    std::unique_ptr<Recordset> rsPagamentos = Consultar(objConexao, MontarConsultaPagamentos());
    if (rsPagamentos->Eof())
        return strScript;

    const QString strCabecalho = MontarCabecalhoInsert();
    // Room for the rest of the script is reserved once, from what the first
    // payments really took: a script of tens of megabytes grown by doubling
    // is copied at every step, while a guess per row taken up front commits
    // memory (on Windows) for rows that are left out or shorter.
    const qsizetype totalPagamentos = rsPagamentos->RowCount();
    qsizetype feitos = 0; // payment rows done
    const int colHistorico = rsPagamentos->RequireColumn(u"T011_Historico"_s);
    const int colDataHora = rsPagamentos->RequireColumn(u"T011_DataHoraMovimento"_s);
    const int colValor = rsPagamentos->RequireColumn(u"T011_Valor"_s);
    const int colVenda = rsPagamentos->RequireColumn(u"IDVenda"_s);
    const int colFuncionario = rsPagamentos->RequireColumn(u"IDFuncionario"_s);
    const int colCaixa = rsPagamentos->RequireColumn(u"IDCaixa"_s);

    for (; !rsPagamentos->Eof(); rsPagamentos->MoveNext()) {
        if (feitos++ == AmostraReserva)
            ReservarRestante(strScript, AmostraReserva, totalPagamentos);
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
        // Read once: the amount formatted below is this one, not a second
        // reading of the field.
        const std::optional<Currency> curValor = Currency::TryFromVariant(rsPagamentos->Value(colValor));
        if (!curValor)
            continue;

        const std::optional<QString> strData = DataSql(objFormato, *dataMovimento);
        const std::optional<QString> strVencimento = DataSql(objFormato, dataMovimento->addDays(1));
        if (!strData || !strVencimento)
            continue;
        const QString strValor = objFormato.FormatSqlNumber(QVariant::fromValue(*curValor));

        strScript += strCabecalho;
        strScript += u"VALUES"
                     u"("_s;
        strScript += SqlFormatUtility::BareValue((*rsCartao)(u"Codigo"_s));
        strScript += u","_s;
        strScript += SqlFormatUtility::BareValue(rsPagamentos->Value(colVenda));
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
        strScript += SqlFormatUtility::QuotedText((*rsCartao)(u"Plano_Conta"_s));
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
        strScript += SqlFormatUtility::QuotedText(rsPagamentos->Value(colFuncionario));
        strScript += u"','0'"
                     u",'0'"
                     u",'0'"
                     u",NULL"
                     u","_s;
        strScript += SqlFormatUtility::BareValue(rsPagamentos->Value(colCaixa));
        strScript += u") "
                     u"\r\n"_s;
    }
    return strScript;
}
