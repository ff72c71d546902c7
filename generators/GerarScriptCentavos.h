#pragma once

#include <QString>

class DatabaseSession;
class Progresso;

// Cents correction: for every sale whose card payment pairs with more than one
// card-movement record, one UPDATE per record that divides the note total over
// them. Empty text when no sale qualifies. Throws ComponentError.
// `progresso`, when given, follows the rows of the first query.
QString GerarScriptCentavos(DatabaseSession& objConexao, Progresso* progresso = nullptr);
