#include "Verificacao.h"

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "TiposCorrecao.h"
#include "TsqlAdapter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

using namespace Qt::StringLiterals;

namespace Verificacao {

namespace {

// The statement that corrects one row, by the kind's list position: cents
// update a movement record, missing records insert one, and each block of
// the duplicated notes deletes the returns of one return record found wrong.
const QStringList ComandoPorTipo = {u"UPDATE"_s, u"INSERT"_s, u"DELETE"_s};

QString NomeSituacao(Situacao situacao)
{
    switch (situacao) {
    case Situacao::NadaACorrigir:
        return u"nada a corrigir"_s;
    case Situacao::ACorrigir:
        return u"a corrigir"_s;
    case Situacao::Falhou:
        return u"falhou"_s;
    case Situacao::NaoVerificado:
        break;
    }
    return u"não verificado"_s;
}

// "MM/yyyy" to "AAAA-MM", as the command line takes it.
QString MesIso(const QString& mesItem)
{
    return mesItem.mid(3) + u'-' + mesItem.left(2);
}

} // namespace

int Relatorio::CodigoSaida() const
{
    if (!falhou.isEmpty())
        return 2;
    for (const ResultadoTipo& tipo : tipos) {
        if (tipo.situacao == Situacao::ACorrigir)
            return 1;
    }
    return 0;
}

qsizetype ContarRegistros(int posicao, const QString& strScript)
{
    const QString& comando = ComandoPorTipo.at(posicao);
    qsizetype registros = 0;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(strScript)) {
        if (token.kind == TsqlAdapter::TokenKind::Word && token.text.compare(comando, Qt::CaseInsensitive) == 0)
            ++registros;
    }
    return registros;
}

Relatorio Verificar(const QString& conexao, const QString& mesItem, const QStringList& palavras, const GerarFn& gerar)
{
    Relatorio relatorio;
    relatorio.mes = MesIso(mesItem);
    for (qsizetype i = 0; i < TiposCorrecao().size(); ++i)
        relatorio.tipos.append({palavras.at(i), TiposCorrecao().at(i).item.trimmed()});

    QElapsedTimer tempo;
    tempo.start();
    const auto falha = [&relatorio](const QString& onde, const QString& mensagem) {
        relatorio.falhou = onde;
        relatorio.erro = mensagem;
    };
    DatabaseSession objConexao;
    QString etapa = u"conexao"_s;
    ResultadoTipo* atual = nullptr;
    try {
        short modo = 3;
        short opcoes = 0;
        short espera = 0;
        QString texto = conexao;
        objConexao.Open(modo, opcoes, espera, texto);
        relatorio.banco = objConexao.Description();
        // The same generation as each kind alone, one after the other on the
        // one connection; the first failure ends the run.
        for (qsizetype i = 0; i < relatorio.tipos.size(); ++i) {
            atual = &relatorio.tipos[i];
            etapa = atual->palavra;
            const QString strScript = gerar(TiposCorrecao().at(i), objConexao);
            atual->registros = ContarRegistros(int(i), strScript);
            atual->bytes = strScript.toUtf8().size();
            atual->situacao = strScript.isEmpty() ? Situacao::NadaACorrigir : Situacao::ACorrigir;
        }
        atual = nullptr;
    } catch (const ComponentError& erro) {
        falha(etapa, erro.Message());
    } catch (const std::exception& erro) {
        falha(etapa, QString::fromLocal8Bit(erro.what()));
    }
    if (atual)
        atual->situacao = Situacao::Falhou;
    objConexao.Close();
    relatorio.milissegundos = tempo.elapsed();
    return relatorio;
}

QString Texto(const Relatorio& relatorio)
{
    QString texto;
    for (const ResultadoTipo& tipo : relatorio.tipos) {
        texto += tipo.palavra.leftJustified(12);
        if (tipo.situacao == Situacao::NadaACorrigir || tipo.situacao == Situacao::ACorrigir) {
            texto += u"%1 %2 %3 bytes"_s.arg(QString::number(tipo.registros).rightJustified(7),
                (tipo.registros == 1 ? u"registro"_s : u"registros"_s).leftJustified(9),
                QString::number(tipo.bytes).rightJustified(10));
        } else if (tipo.situacao == Situacao::Falhou) {
            texto += u"FALHOU"_s;
        } else {
            texto += NomeSituacao(tipo.situacao);
        }
        texto += u'\n';
    }
    texto += u"banco de dados: "_s + (relatorio.banco.isEmpty() ? u"FALHOU na conexão"_s : relatorio.banco) + u'\n';
    texto += u"tempo: %1 s\n"_s.arg(
        QString::number(double(relatorio.milissegundos) / 1000.0, 'f', 2).replace(u'.', u','));
    return texto;
}

QString Json(const Relatorio& relatorio)
{
    QJsonArray tipos;
    for (const ResultadoTipo& tipo : relatorio.tipos) {
        QJsonObject objeto {
            {u"tipo"_s, tipo.palavra}, {u"correcao"_s, tipo.item}, {u"situacao"_s, NomeSituacao(tipo.situacao)}};
        if (tipo.situacao == Situacao::NadaACorrigir || tipo.situacao == Situacao::ACorrigir) {
            objeto.insert(u"registros"_s, qint64(tipo.registros));
            objeto.insert(u"bytes"_s, qint64(tipo.bytes));
        }
        tipos.append(objeto);
    }
    QJsonObject raiz {{u"banco"_s, relatorio.banco.isEmpty() ? QJsonValue() : QJsonValue(relatorio.banco)},
        {u"mes"_s, relatorio.mes}, {u"tipos"_s, tipos}, {u"segundos"_s, double(relatorio.milissegundos) / 1000.0},
        {u"codigo"_s, relatorio.CodigoSaida()}};
    raiz.insert(u"falha"_s,
        relatorio.falhou.isEmpty()
            ? QJsonValue()
            : QJsonValue(QJsonObject {{u"onde"_s, relatorio.falhou}, {u"erro"_s, relatorio.erro}}));
    return QString::fromUtf8(QJsonDocument(raiz).toJson(QJsonDocument::Compact)) + u'\n';
}

} // namespace Verificacao
