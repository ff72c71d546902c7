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
#include <utility>
#include <vector>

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

// What a payment gives its movement record, one kind per column that takes
// it from the payment or its card.
enum class Campo {
    Constante, // the text in the column's table entry
    Cartao, // the card's code, as it stands
    Venda, // the sale's code, as it stands
    DataMovimento, // the payment's date, quoted
    DataVencimento, // the next day, quoted
    PlanoConta, // the card's account, quoted
    Valor, // the payment's amount, quoted
    Funcionario, // the sale's clerk, quoted
    Caixa, // the till, as it stands
};

struct Coluna {
    QStringView nome;
    Campo campo;
    QStringView constante = {};
};

// The values written inside '...': the dates, the account, the amount and
// the clerk. Codes go as they stand.
constexpr bool EntreAspas(Campo campo)
{
    return campo == Campo::DataMovimento || campo == Campo::DataVencimento || campo == Campo::PlanoConta
        || campo == Campo::Valor || campo == Campo::Funcionario;
}

// The movement record's INSERT, column by column with the value each gets.
// Both the column list and the VALUES list are written from this table.
constexpr Coluna ColunasMovimento[] = {
    {u"[Cartão]", Campo::Cartao},
    {u"[Código_Venda]", Campo::Venda},
    {u"[Data_Compensado]", Campo::Constante, u"NULL"},
    {u"[Data_Factory]", Campo::Constante, u"NULL"},
    {u"[Data_Movimento]", Campo::DataMovimento},
    {u"[Data_Vencimento]", Campo::DataVencimento},
    {u"[Dias_Factory]", Campo::Constante, u"NULL"},
    {u"[Factory]", Campo::Constante, u"NULL"},
    {u"[Número_Cupom_Fiscal]", Campo::Constante, u"'0'"},
    {u"[Plano_Conta]", Campo::PlanoConta},
    {u"[Origem]", Campo::Constante, u"'VENDA'"},
    {u"[Remessa]", Campo::Constante, u"'0'"},
    {u"[Valor]", Campo::Valor},
    {u"[Valor_Juros_Factory]", Campo::Constante, u"'0'"},
    {u"[Valor_Líquido_Factory]", Campo::Constante, u"'0'"},
    {u"[IsSelecionar]", Campo::Constante, u"'0'"},
    {u"[Conta_Corrente]", Campo::Constante, u"NULL"},
    {u"[Plano_Conta_Juros]", Campo::Constante, u"NULL"},
    {u"[T006_ID]", Campo::Constante, u"NULL"},
    {u"[Placa]", Campo::Constante, u"NULL"},
    {u"[KM]", Campo::Constante, u"'0'"},
    {u"[Motorista]", Campo::Constante, u"NULL"},
    {u"[Media]", Campo::Constante, u"'0'"},
    {u"[Carro]", Campo::Constante, u"NULL"},
    {u"[Peso]", Campo::Constante, u"NULL"},
    {u"[IsParcela]", Campo::Constante, u"'0'"},
    {u"[IDGestao]", Campo::Constante, u"NULL"},
    {u"[CodigoNSU]", Campo::Constante, u"'0'"},
    {u"[CodigoAUT]", Campo::Constante, u"'0'"},
    {u"[NumParcela]", Campo::Constante, u"'1'"},
    {u"[IDFuncionario]", Campo::Funcionario},
    {u"[IsPDVChecked]", Campo::Constante, u"'0'"},
    {u"[TaxaAplicada]", Campo::Constante, u"'0'"},
    {u"[TaxaAdiantamento]", Campo::Constante, u"'0'"},
    {u"[DataConciliacao]", Campo::Constante, u"NULL"},
    {u"[IDCaixa]", Campo::Caixa},
};

// The INSERT as the table gives it, split where a payment's value goes: the
// text before each such value (the column list, and the constants, commas
// and quotes since the previous value), then the text after the last one.
// Built once per script, so each payment appends a few runs of text and its
// values.
struct ModeloInsert {
    struct Trecho {
        QString texto;
        Campo campo;
    };
    std::vector<Trecho> trechos;
    QString final;
};

ModeloInsert MontarModeloInsert()
{
    QString texto = u"INSERT INTO [Movimentações em Cartões de Crédito] ("_s;
    for (const Coluna& coluna : ColunasMovimento) {
        if (&coluna != ColunasMovimento)
            texto += u',';
        texto += coluna.nome;
    }
    texto += u") VALUES("_s;

    ModeloInsert modelo;
    for (const Coluna& coluna : ColunasMovimento) {
        if (&coluna != ColunasMovimento)
            texto += u',';
        if (coluna.campo == Campo::Constante) {
            texto += coluna.constante;
            continue;
        }
        if (EntreAspas(coluna.campo))
            texto += u'\'';
        modelo.trechos.push_back({std::exchange(texto, QString()), coluna.campo});
        if (EntreAspas(coluna.campo))
            texto += u'\'';
    }
    modelo.final = texto + u") \r\n"_s;
    return modelo;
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
// card reconciliation: such a payment is left out, and so is one whose date
// or due date the script's date form cannot hold (a payment on 31/12/9999
// has no next day to fall due on).
void EscreverInsert(QString& strScript, const ModeloInsert& modelo, const SqlFormatUtility& objFormato,
                    const Pagamento& pagamento)
{
    Recordset& rsCartao = *pagamento.rsCartao;
    if (rsCartao.Eof())
        return;
    const std::optional<QDateTime> dataMovimento = DataMovimento(pagamento.dataHora);
    if (!dataMovimento)
        return;
    // Read once: the amount written below is this one, not a second reading
    // of the field.
    const std::optional<Currency> curValor = Currency::TryFromVariant(pagamento.valor);
    if (!curValor)
        return;
    const QDateTime dataVencimento = dataMovimento->addDays(1);

    const qsizetype inicio = strScript.size();
    for (const ModeloInsert::Trecho& trecho : modelo.trechos) {
        strScript += trecho.texto;
        switch (trecho.campo) {
        case Campo::Constante:
            break;
        case Campo::Cartao:
            SqlFormatUtility::AppendBareValue(strScript, rsCartao(u"Codigo"_s));
            break;
        case Campo::Venda:
            SqlFormatUtility::AppendBareValue(strScript, pagamento.venda);
            break;
        case Campo::DataMovimento:
        case Campo::DataVencimento:
            if (!objFormato.AppendSqlDate(
                    strScript, trecho.campo == Campo::DataMovimento ? *dataMovimento : dataVencimento)) {
                strScript.truncate(inicio);
                return;
            }
            break;
        case Campo::PlanoConta:
            SqlFormatUtility::AppendQuotedText(strScript, rsCartao(u"Plano_Conta"_s));
            break;
        case Campo::Valor:
            objFormato.AppendSqlNumber(strScript, *curValor);
            break;
        case Campo::Funcionario:
            SqlFormatUtility::AppendQuotedText(strScript, pagamento.funcionario);
            break;
        case Campo::Caixa:
            SqlFormatUtility::AppendBareValue(strScript, pagamento.caixa);
            break;
        }
    }
    strScript += modelo.final;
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

    // No room reserved from the payment rows: most may be left out, and the
    // script's memory follows the statements written.
    const ModeloInsert modelo = MontarModeloInsert();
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
            EscreverInsert(strScript, modelo, objFormato, pagamentos[i]);
        }
    });
    return strScript;
}
