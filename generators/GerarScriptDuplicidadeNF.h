#pragma once

#include <QString>

#include <functional>

class DatabaseSession;
class Progresso;

// Yields the first-day text and the closing-date text of the chosen month.
using ObterIntervaloPeriodoFn = std::function<void(QString& primeiroDia, QString& ultimoDia)>;

// Fiscal notes duplicated in one month: for every return record whose access
// key does not match its note, a DELETE of the note's returns and a call of
// [dbo].[_NF_ExclusaoSolicitacao]. Empty text when nothing fails the key test.
// Throws ComponentError. `progresso`, when given, follows the groups found.
QString GerarScriptDuplicidadeNF(DatabaseSession& objConexao, const ObterIntervaloPeriodoFn& ObterIntervaloPeriodo,
                                 Progresso* progresso = nullptr);
