#pragma once

#include <QString>

class DatabaseSession;

// Missing card-movement records: one INSERT into [Movimentações em Cartões de
// Crédito] per card payment of a fiscal-note sale, with the card found by the
// payment's description. Empty text when there is none. Throws ComponentError.
QString GerarScriptFaltaRegistroCartoes(DatabaseSession& objConexao);
