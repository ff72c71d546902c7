#pragma once

#include "DatabaseSession.h"
#include "Progresso.h"

#include <QStringList>

#include <memory>
#include <vector>

// Runs one SELECT of a generator on the window's session, with the call values
// the session is always given (forward, read only, read whole). The two
// by-reference values are set anew for every call, since the session may
// change them.
inline std::unique_ptr<Recordset> Consultar(DatabaseSession& objConexao, const QString& sql)
{
    short cursorType = 0;
    short lockType = 1;
    return objConexao.Query(sql, cursorType, lockType, true);
}

// Runs independent SELECTs of a generator together (DatabaseSession::QueryBatch
// decides how they travel). `respondidas`, when given, hears how many have
// answered so far, as their results arrive.
inline std::vector<std::unique_ptr<Recordset>> ConsultarLote(DatabaseSession& objConexao, const QStringList& sqls,
                                                             const DatabaseSession::AnswerListener& respondidas = {})
{
    short cursorType = 0;
    short lockType = 1;
    return objConexao.QueryBatch(sqls, cursorType, lockType, true, respondidas);
}

// Walks the rows of `rs` in blocks: `ler` reads each row while it is current,
// and `fazer` is given each block of rows in turn. A block holds as many rows
// as the session sends queries in one round trip, so that the queries a block
// asks for (ConsultarPorLinha) travel together. `progresso`, when given,
// counts the rows of `rs` examined.
template<typename Linha, typename Ler, typename Fazer>
void PercorrerEmBlocos(DatabaseSession& objConexao, Recordset& rs, Progresso* progresso, Ler ler, Fazer fazer)
{
    if (progresso)
        progresso->Iniciar(rs.RowCount());
    const qsizetype tamanhoBloco = objConexao.StatementsPerRoundTrip();
    qsizetype examinadas = 0;
    std::vector<Linha> bloco;
    while (!rs.Eof()) {
        if (progresso)
            progresso->IniciarBloco(examinadas);
        bloco.clear();
        for (; !rs.Eof() && qsizetype(bloco.size()) < tamanhoBloco; rs.MoveNext())
            bloco.push_back(ler(rs));
        fazer(bloco);
        examinadas += qsizetype(bloco.size());
        if (progresso)
            progresso->Examinadas(examinadas);
    }
}

// For each row, the query `montar` builds for it, or none where it builds an
// empty text; the queries run together, in the rows' order. Element i of the
// answer is row i's result, null where row i asked nothing. `progresso`, when
// given, counts the block's rows as their answers arrive (the block's first
// query of each row).
template<typename Linha, typename Montar>
std::vector<std::unique_ptr<Recordset>> ConsultarPorLinha(DatabaseSession& objConexao,
                                                          const std::vector<Linha>& linhas, Montar montar,
                                                          Progresso* progresso = nullptr)
{
    QStringList sqls;
    std::vector<size_t> linhaDaConsulta;
    for (size_t i = 0; i < linhas.size(); ++i) {
        QString sql = montar(linhas[i]);
        if (sql.isEmpty())
            continue;
        sqls << std::move(sql);
        linhaDaConsulta.push_back(i);
    }
    DatabaseSession::AnswerListener respondidas;
    if (progresso) {
        respondidas = [progresso, &linhaDaConsulta](qsizetype consultas) {
            if (consultas > 0)
                progresso->RespondidasNoBloco(qsizetype(linhaDaConsulta[size_t(consultas) - 1]) + 1);
        };
    }
    std::vector<std::unique_ptr<Recordset>> respostas = ConsultarLote(objConexao, sqls, respondidas);
    std::vector<std::unique_ptr<Recordset>> porLinha(linhas.size());
    for (size_t j = 0; j < respostas.size(); ++j)
        porLinha[linhaDaConsulta[j]] = std::move(respostas[j]);
    return porLinha;
}
