#pragma once

#include <QString>

class DatabaseSession;
class Progresso;

// Missing card-movement records: one INSERT into [Movimentações em Cartões de
// Crédito] per card payment of a fiscal-note sale, with the card found by the
// payment's description. Empty text when there is none. Throws ComponentError.
// `progresso`, when given, follows the rows of the first query.
QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao, Progresso* progresso = nullptr);
