#pragma once

#include <QString>
#include <QStringList>

class DatabaseSession;
struct TipoCorrecao;

// The window's corrections from a console, one kind per run: the script the
// window would put on the clipboard goes to stdout or to a file, and the exit
// code tells a shell loop over many stores what happened.
class LinhaDeComando
{
public:
    // As diff has them, so that `if` and `case` in a script read naturally.
    enum CodigoSaida { NadaACorrigir = 0, ScriptGerado = 1, Falha = 2 };

    // One run with the program's arguments (the program's name first).
    // Messages go to stderr; nothing escapes as an exception.
    static int Executar(const QStringList& argumentos);

    static QString TextoAjuda();
    static QString TextoVersao();

private:
    // Empty, or what is wrong with the arguments.
    QString LerArgumentos(const QStringList& argumentos);
    int Gerar();
    // verificar: the three kinds in turn, a summary on stdout.
    int Verificar();
    QString VerificarArgumentos(bool temArquivo, const QString& formato);
    // The one place a generation runs; on a terminal it shows the rows
    // examined of the total, and the time left, as it goes.
    QString GerarScript(const TipoCorrecao& tipo, DatabaseSession& objConexao);
    static bool SaidaDeErroEhTerminal();

    // `oQue` names the text in a failure: "o script", "a ajuda".
    static void EscreverNaSaidaPadrao(const QString& texto, const QString& oQue);

    bool m_ajuda = false;
    bool m_versao = false;
    int m_posicao = -1; // in the window's list of kinds
    QString m_mesItem; // "MM/yyyy", as the window's month list writes it
    QString m_arquivo; // empty: stdout
    QString m_conexao; // empty: the configured database, as the window finds it
    bool m_temConexao = false;
    bool m_verificar = false;
    bool m_json = false; // verificar's summary as JSON
    bool m_transacao = false; // the script applies whole or not at all
};
