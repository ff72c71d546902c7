#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DatabaseSession;
struct TipoCorrecao;

// What a store needs, in one run: the three kinds of correction in turn on
// one connection, each generated exactly as it is alone, and for each how
// many rows its script would correct and how long the script is. No script
// is written anywhere.
namespace Verificacao {

// Runs one kind on the open session; the command line passes its own
// generation, with the progress it shows on a terminal.
using GerarFn = std::function<QString(const TipoCorrecao& tipo, DatabaseSession& objConexao)>;

enum class Situacao { NaoVerificado, NadaACorrigir, ACorrigir, Falhou };

struct ResultadoTipo {
    QString palavra; // the kind's word on the command line
    QString item; // its text in the window's list
    Situacao situacao = Situacao::NaoVerificado;
    qsizetype registros = 0; // rows its script would correct
    qsizetype bytes = 0; // the script's length in UTF-8, as written to stdout
};

struct Relatorio {
    QList<ResultadoTipo> tipos; // in the order of the window's list
    QString banco; // the database read, password masked; empty when none was reached
    QString mes; // "AAAA-MM" of the duplicated notes
    qint64 milissegundos = 0; // from the connection to the last kind
    QString falhou; // the word of the kind that failed, "conexao", or empty
    QString erro; // the failure's message

    // 0 nothing to correct, 1 something to correct, 2 a failure.
    int CodigoSaida() const;
};

// Opens the connection (empty: the configured database), then runs the
// kinds in turn until one fails; the kinds after a failure are not run.
// `mesItem` is the month, "MM/yyyy". Throws nothing.
// `palavras` are the kinds' words, in the order of the list.
Relatorio Verificar(const QString& conexao, const QString& mesItem, const QStringList& palavras, const GerarFn& gerar);

// The rows a kind's script would correct: one per statement that changes a
// row (UPDATE, INSERT, or a block's DELETE), counted outside literals and
// comments, so that a value holding a line break or a keyword counts nothing.
qsizetype ContarRegistros(int posicao, const QString& strScript);

// One line per kind, then the database and the time taken.
QString Texto(const Relatorio& relatorio);
// The same facts as one JSON object on one line.
QString Json(const Relatorio& relatorio);

} // namespace Verificacao
