#include "GerarScriptDuplicidadeNF.h"

#include "ComponentError.h"
#include "Consulta.h"
#include "DatabaseSession.h"
#include "Progresso.h"
#include "SqlFormatUtility.h"
#include "WholeNumber.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString Separador = QString(91, u'-');
constexpr QStringView QuebraDeLinha = u"\r\n";

// Model, series and number inside the 44-digit NF-e access key
// (0-based start, length): cUF AAMM CNPJ [mod serie nNF] tpEmis cNF cDV.
constexpr qsizetype InicioModelo = 20, TamanhoModelo = 2;
constexpr qsizetype InicioSerie = 22, TamanhoSerie = 3;
constexpr qsizetype InicioNumero = 25, TamanhoNumero = 9;

// A field value as a whole number: integers as they are, a floating value or
// money amount only when it has no fraction, text only when it is digits (the
// blanks of a padded char column aside). Null and anything else gives nothing.
std::optional<qint64> LerInteiro(const QVariant& valor)
{
    return WholeNumber::Read(valor, WholeNumber::TextPolicy::Digits);
}

// A comparison in which either side cannot be read as a whole number counts as
// "not equal": a return whose key cannot show that it belongs to its note is
// one this correction removes.
bool Iguais(std::optional<qint64> a, std::optional<qint64> b)
{
    return a && b && *a == *b;
}

bool ChaveConfereComNota(
    const QVariant& chaveAcesso, const QVariant& modelo, const QVariant& serie, const QVariant& numero)
{
    const QString chave = SqlFormatUtility::FieldText(chaveAcesso);
    const QStringView vista(chave);
    // mid() of a piece that lies beyond the end of the key is empty, so unreadable.
    return Iguais(LerInteiro(modelo), WholeNumber::FromDigits(vista.mid(InicioModelo, TamanhoModelo)))
        && Iguais(LerInteiro(serie), WholeNumber::FromDigits(vista.mid(InicioSerie, TamanhoSerie)))
        && Iguais(LerInteiro(numero), WholeNumber::FromDigits(vista.mid(InicioNumero, TamanhoNumero)));
}

// Every return of every note with this model and number, whatever its date:
// the older note of a duplicated pair may lie outside the month.
QString MontarConsultaRetornos(const QVariant& modelo, const QVariant& numero)
{
    QString sqlRetornos;
    sqlRetornos += u"SELECT "
                   u"a.T009_IDNF,"
                   u"b.ValorTotalDaNota,"
                   u"dbo.BinaryDecompress(a.T009_XML_Zip) as XmlStr,"
                   u"a.T009_ChaveAcesso,"
                   u"c.Serie,"
                   u"c.Modelo,"
                   u"b.Numero_Nota_Fiscal,"
                   u"d.IDEmpresa "
                   u"FROM "
                   u"T009_Nfe_Retornos AS a WITH (NOLOCK) INNER JOIN NotasFiscais_Movimentos AS b WITH (NOLOCK) "
                   u"ON "
                   u"a.T009_IDNF = b.Codigo INNER JOIN [Modelo - Notas Fiscais] AS c WITH (NOLOCK) "
                   u"ON "
                   u"b.Codigo_Modelo = c.Código CROSS JOIN Empresa AS d WITH (NOLOCK) "
                   u"WHERE "
                   u"(b.Codigo_Modelo = '"_s;
    sqlRetornos += SqlFormatUtility::QuotedText(modelo);
    sqlRetornos += u"') AND "
                   u"(b.Numero_Nota_Fiscal = '"_s;
    sqlRetornos += SqlFormatUtility::QuotedText(numero);
    sqlRetornos += u"') "_s;

    return sqlRetornos;
}

// A model and number seen more than once in the month.
struct NotaRepetida {
    QVariant modelo;
    QVariant numero;
};

// A block of three lines for every return whose key does not match its note.
void EscreverExclusoes(QString& strScript, Recordset& rsRetornos)
{
    const int colIdNf = rsRetornos.RequireColumn(u"T009_IDNF"_s);
    const int colChave = rsRetornos.RequireColumn(u"T009_ChaveAcesso"_s);
    const int colSerie = rsRetornos.RequireColumn(u"Serie"_s);
    const int colModelo = rsRetornos.RequireColumn(u"Modelo"_s);
    const int colNumero = rsRetornos.RequireColumn(u"Numero_Nota_Fiscal"_s);
    const int colEmpresa = rsRetornos.RequireColumn(u"IDEmpresa"_s);

    while (!rsRetornos.Eof()) {
        if (!ChaveConfereComNota(rsRetornos.Value(colChave), rsRetornos.Value(colModelo),
                rsRetornos.Value(colSerie), rsRetornos.Value(colNumero))) {
            const QString idNf = SqlFormatUtility::BareValue(rsRetornos.Value(colIdNf));
            strScript += Separador;
            strScript += QuebraDeLinha;
            strScript += u"DELETE FROM T009_Nfe_Retornos WHERE T009_IDNF = "_s;
            strScript += idNf;
            strScript += QuebraDeLinha;
            strScript += u"EXECUTE @RC = [dbo].[_NF_ExclusaoSolicitacao] "_s;
            strScript += idNf;
            strScript += u',';
            strScript += SqlFormatUtility::BareValue(rsRetornos.Value(colEmpresa));
            strScript += QuebraDeLinha;
        }
        rsRetornos.MoveNext();
    }
}

} // namespace

QString GerarScriptDuplicidadeNF(DatabaseSession& objConexao, const ObterIntervaloPeriodoFn& ObterIntervaloPeriodo,
                                 Progresso* progresso)
{
    QString strScript;

    QString primeiroDia;
    QString ultimoDia;
    ObterIntervaloPeriodo(primeiroDia, ultimoDia);

    const QString inicio = SqlFormatUtility::Instance().FormatSqlDate(primeiroDia);
    const QString fim = SqlFormatUtility::Instance().FormatSqlDate(ultimoDia);

    QString sqlGrupos;
    sqlGrupos += u"SELECT "
                 u"a.Codigo_Modelo,"
                 u"a.Numero_Nota_Fiscal "
                 u"FROM "
                 u"NotasFiscais_Movimentos AS a WITH (NOLOCK) "
                 u"WHERE "
                 u"(a.DataHora_Movimento BETWEEN '"_s;
    sqlGrupos += inicio;
    sqlGrupos += u"' AND '"_s;
    sqlGrupos += fim;
    sqlGrupos += u"') "
                 u"GROUP BY "
                 u"a.Codigo_Modelo,"
                 u"a.Numero_Nota_Fiscal "
                 u"HAVING "
                 u"COUNT(a.Numero_Nota_Fiscal) > 1 "_s;

    const auto rsGrupos = Consultar(objConexao, sqlGrupos);
    const int colGrupoModelo = rsGrupos->RequireColumn(u"Codigo_Modelo"_s);
    const int colGrupoNumero = rsGrupos->RequireColumn(u"Numero_Nota_Fiscal"_s);

    // For each model and number seen twice: every return of it, and the
    // removal of those whose key does not match their note.
    const auto lerGrupo = [&](Recordset& rs) {
        return NotaRepetida{rs.Value(colGrupoModelo), rs.Value(colGrupoNumero)};
    };
    PercorrerEmBlocos<NotaRepetida>(objConexao, *rsGrupos, progresso, lerGrupo, [&](std::vector<NotaRepetida>& notas) {
        const auto rsRetornos = ConsultarPorLinha(objConexao, notas, [](const NotaRepetida& nota) {
            return MontarConsultaRetornos(nota.modelo, nota.numero);
        }, progresso);
        for (const std::unique_ptr<Recordset>& rs : rsRetornos)
            EscreverExclusoes(strScript, *rs);
    });

    return strScript;
}
