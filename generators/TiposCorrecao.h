#pragma once

#include "GerarScriptDuplicidadeNF.h"
#include "Progresso.h"

#include <QList>
#include <QString>

#include <functional>

class DatabaseSession;

// One kind of correction, as the window offers it.
struct TipoCorrecao {
    QString item;         // its text in the kinds list
    QString descricao;    // named, in capitals, in the message after a generation
    bool precisaPeriodo;  // works on the month chosen in the period list
    // Builds the script; ObterIntervaloPeriodo is called only by a kind that
    // works on a month. `progresso` may be null.
    std::function<QString(DatabaseSession& objConexao, const ObterIntervaloPeriodoFn& ObterIntervaloPeriodo,
                          Progresso* progresso)>
        gerar;
};

// The kinds of correction, by list position; fixed at design time.
const QList<TipoCorrecao>& TiposCorrecao();
