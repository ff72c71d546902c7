#include "LinhaDeComando.h"

#include "ArquivoDeSaida.h"
#include "ComponentError.h"
#include "DatabaseSession.h"
#include "Mensagens.h"
#include "MotivoDoSistema.h"
#include "Periodo.h"
#include "Execucao.h"
#include "RelatorioDeErro.h"
#include "SaidaDeTexto.h"
#include "TiposCorrecao.h"
#include "Transacao.h"
#include "Verificacao.h"

#include <QDate>
#include <QFutureWatcher>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString Programa = u"gerador-scripts-cli"_s;

// The words of the window's kinds, in the order of its list.
const QStringList Palavras = {u"centavos"_s, u"cartoes"_s, u"duplicidade"_s};

using SaidaDeTexto::EscreverErro;
using SaidaDeTexto::EscreverNoConsole;

// The months SQL Server's datetime holds whole: the period's two dates are
// compared with such columns, and a server refuses a literal outside them.
const QString PrimeiroMes = u"1753-01"_s;
const QString UltimoMes = u"9999-12"_s;

// "AAAA-MM", the month as ISO writes it, to the window's month item
// "MM/yyyy". Empty when it is not a calendar month.
QString MesItem(const QString& mes)
{
    static const QRegularExpression formato(u"^([0-9]{4})-([0-9]{2})$"_s);
    const QRegularExpressionMatch partes = formato.match(mes);
    if (!partes.hasMatch())
        return {};
    const QString item = partes.captured(2) + u'/' + partes.captured(1);
    // The window's own reading of a month item decides what is a month.
    try {
        QString primeiroDia;
        QString ultimoDia;
        Periodo::ObterIntervaloPeriodo(item, primeiroDia, ultimoDia);
    } catch (const ComponentError&) {
        return {};
    }
    return item;
}

} // namespace

QString LinhaDeComando::TextoVersao()
{
    return Programa + u' ' + QStringLiteral(GS_VERSION) + u'\n';
}

QString LinhaDeComando::TextoAjuda()
{
    QString tipos;
    for (qsizetype i = 0; i < Palavras.size(); ++i) {
        const TipoCorrecao& tipo = TiposCorrecao().at(i);
        tipos += u"  %1%2%3\n"_s.arg(Palavras.at(i).leftJustified(13), tipo.item.trimmed(),
            tipo.precisaPeriodo ? u" (exige --mes)"_s : QString());
    }
    return u"Uso: %1 centavos|cartoes|duplicidade [--mes AAAA-MM] [--saida ARQUIVO] [--conexao CONEXAO] [--transacao]\n"
           u"     %1 verificar [--mes AAAA-MM] [--conexao CONEXAO] [--formato texto|json]\n"
           u"\n"
           u"Gera o script de correção de um tipo, o mesmo texto que a janela põe na área de\n"
           u"transferência. O banco de dados só é lido, nunca alterado.\n"
           u"\n"
           u"verificar examina os três tipos numa só conexão e mostra, para cada um, quantos\n"
           u"registros o script corrigiria e o tamanho do script, sem gravar script algum.\n"
           u"\n"
           u"Tipos de correção:\n"_s.arg(Programa)
        + tipos
        + u"\n"
          u"Opções:\n"
          u"  --mes AAAA-MM      o mês da correção de duplicidade, por exemplo 2026-03, de\n"
          u"                     1753-01 a 9999-12 (os outros tipos não usam mês e o ignoram)\n"
          u"  --saida ARQUIVO    grava o script em ARQUIVO, em UTF-8 com BOM; sem ela, o\n"
          u"                     script vai para a saída padrão, em UTF-8 sem BOM. Um arquivo\n"
          u"                     comum só é substituído quando o script foi todo gravado; um\n"
          u"                     dispositivo ou um pipe recebe o script diretamente\n"
          u"  --conexao CONEXAO  o banco: sqlite:CAMINHO ou odbc:CADEIA-DE-CONEXÃO; sem ela,\n"
          u"                     o da variável DATABASE_SESSION_CONNECTION, o de\n"
          u"                     database-session.ini ou o banco de demonstração, como a janela\n"
          u"  --transacao        o script numa transação: o SQL Server aplica tudo ou nada\n"
          u"  --formato FORMATO  o resumo de verificar: texto (o padrão) ou json\n"
          u"  -h, --help         mostra esta ajuda\n"
          u"  -v, --version      mostra a versão\n"
          u"\n"
          u"O banco em uso e as mensagens vão para a saída de erros.\n"
          u"\n"
          u"Códigos de saída:\n"
          u"  0  nada a corrigir (nenhum arquivo é gravado; um ARQUIVO existente fica como estava)\n"
          u"  1  script gerado (verificar: algum tipo tem o que corrigir)\n"
          u"  2  falha ou argumento inválido (nenhum arquivo é gravado)\n"
          u"\n"
          u"Exemplo:\n"
          u"  %1 duplicidade --mes 2026-03 --saida loja12.sql \\\n"
          u"      --conexao \"odbc:DSN=Loja12;UID=suporte;PWD=segredo\"\n"_s.arg(Programa);
}

int LinhaDeComando::Executar(const QStringList& argumentos)
{
    LinhaDeComando execucao;
    const QString erro = execucao.LerArgumentos(argumentos);
    if (!erro.isEmpty()) {
        EscreverErro(u"%1: %2\nUse \"%1 --help\" para ver o uso.\n"_s.arg(Programa, erro));
        return Falha;
    }
    try {
        if (execucao.m_ajuda) {
            EscreverNaSaidaPadrao(TextoAjuda(), u"a ajuda"_s);
            return NadaACorrigir;
        }
        if (execucao.m_versao) {
            EscreverNaSaidaPadrao(TextoVersao(), u"a versão"_s);
            return NadaACorrigir;
        }
        return execucao.m_verificar ? execucao.Verificar() : execucao.Gerar();
    } catch (const ComponentError& falha) {
        EscreverErro(RelatorioDeErro::Texto(falha.Message()) + u'\n');
    } catch (const std::exception& falha) {
        EscreverErro(RelatorioDeErro::Texto(QString::fromLocal8Bit(falha.what())) + u'\n');
    }
    return Falha;
}

QString LinhaDeComando::LerArgumentos(const QStringList& argumentos)
{
    QString mes;
    bool temMes = false;
    bool temArquivo = false;
    QString formato;
    bool temFormato = false;
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        const QString& argumento = argumentos.at(i);
        if (argumento == u"-h"_s || argumento == u"--help"_s) {
            m_ajuda = true;
            continue;
        }
        if (argumento == u"-v"_s || argumento == u"--version"_s) {
            m_versao = true;
            continue;
        }
        if (argumento == u"--transacao"_s) {
            m_transacao = true;
            continue;
        }
        if (argumento == u"verificar"_s) {
            if (m_posicao >= 0 || m_verificar)
                return u"mais de um tipo de correção: \"%1\" e \"%2\"."_s.arg(
                    m_verificar ? argumento : Palavras.at(m_posicao), argumento);
            m_verificar = true;
            continue;
        }
        if (!argumento.startsWith(u'-')) {
            const qsizetype posicao = Palavras.indexOf(argumento);
            if (posicao < 0)
                return u"tipo de correção desconhecido: \"%1\" (use centavos, cartoes ou duplicidade)."_s.arg(
                    argumento);
            if (m_posicao >= 0 || m_verificar)
                return u"mais de um tipo de correção: \"%1\" e \"%2\"."_s.arg(
                    m_verificar ? u"verificar"_s : Palavras.at(m_posicao), argumento);
            m_posicao = int(posicao);
            continue;
        }
        // --nome VALOR or --nome=VALOR.
        const qsizetype igual = argumento.indexOf(u'=');
        const QString nome = igual < 0 ? argumento : argumento.left(igual);
        QString* valor = nullptr;
        bool* dado = nullptr;
        if (nome == u"--mes"_s) {
            valor = &mes;
            dado = &temMes;
        } else if (nome == u"--saida"_s) {
            valor = &m_arquivo;
            dado = &temArquivo;
        } else if (nome == u"--conexao"_s) {
            valor = &m_conexao;
            dado = &m_temConexao;
        } else if (nome == u"--formato"_s) {
            valor = &formato;
            dado = &temFormato;
        } else {
            return u"opção desconhecida: \"%1\"."_s.arg(argumento);
        }
        if (*dado)
            return u"%1 foi dada mais de uma vez."_s.arg(nome);
        if (igual >= 0) {
            *valor = argumento.mid(igual + 1);
        } else {
            if (i + 1 >= argumentos.size())
                return u"falta o valor de %1."_s.arg(nome);
            // `--mes --saida x.sql`: the month was forgotten, and --saida is
            // no month. A value that does begin with a dash goes as --nome=VALOR.
            const QString& seguinte = argumentos.at(i + 1);
            if (seguinte.size() > 1 && seguinte.startsWith(u'-'))
                return u"falta o valor de %1: \"%2\" é uma opção (um valor que começa com \"-\" vai como %1=VALOR)."_s.arg(
                    nome, seguinte);
            *valor = argumentos.at(++i);
        }
        *dado = true;
    }
    if (m_ajuda || m_versao)
        return {};

    if (m_verificar) {
        const QString erro = VerificarArgumentos(temArquivo, temFormato ? formato : u"texto"_s);
        if (!erro.isEmpty())
            return erro;
        if (!temMes)
            m_mesItem = Periodo::MesesDoPeriodo(QDate::currentDate()).constFirst();
    } else if (m_posicao < 0) {
        return u"falta o tipo de correção (centavos, cartoes ou duplicidade)."_s;
    } else if (temFormato) {
        return u"--formato só se usa com verificar."_s;
    }
    if (temMes) {
        m_mesItem = MesItem(mes);
        if (m_mesItem.isEmpty())
            return u"mês inválido: \"%1\" (use AAAA-MM, por exemplo 2026-03)."_s.arg(mes);
        // Fixed width, so text order is month order.
        if (mes < PrimeiroMes || mes > UltimoMes)
            return u"mês fora do intervalo: \"%1\" (o SQL Server aceita de %2 a %3)."_s.arg(mes, PrimeiroMes, UltimoMes);
    } else if (!m_verificar && TiposCorrecao().at(m_posicao).precisaPeriodo) {
        return u"a correção %1 exige o mês: --mes AAAA-MM."_s.arg(Palavras.at(m_posicao));
    }
    // An empty connection would silently mean the configured database: in a
    // loop over stores, a blank line would then write another store's script.
    if (m_temConexao && m_conexao.trimmed().isEmpty())
        return u"--conexao vazia (use sqlite:CAMINHO ou odbc:CADEIA-DE-CONEXÃO)."_s;
    // Before the database is reached: a slow link costs no generation.
    if (temArquivo)
        return ArquivoDeSaida::Verificar(m_arquivo);
    return {};
}

int LinhaDeComando::Gerar()
{
    DatabaseSession objConexao;
    short modo = 3;
    short opcoes = 0;
    short espera = 0;
    QString conexao = m_conexao;
    objConexao.Open(modo, opcoes, espera, conexao);
    EscreverErro(u"%1: banco de dados: %2\n"_s.arg(Programa, objConexao.Description()));

    const TipoCorrecao& tipo = TiposCorrecao().at(m_posicao);
    QString strScript = GerarScript(tipo, objConexao);
    objConexao.Close();

    if (strScript.isEmpty()) {
        EscreverErro(Mensagens::NadaEncontrado() + u'\n');
        return NadaACorrigir;
    }
    if (m_transacao)
        strScript = Transacao::EmTransacao(strScript);
    QString destino;
    if (m_arquivo.isEmpty()) {
        EscreverNaSaidaPadrao(strScript, u"o script"_s);
        destino = u"Script gerado na saída padrão!"_s;
    } else {
        // The byte-order mark tells Management Studio and sqlcmd -i the file
        // is UTF-8, so that accented names and texts are read right.
        ArquivoDeSaida::Gravar(m_arquivo, "\xEF\xBB\xBF" + strScript.toUtf8());
        destino = u"Script gerado no arquivo %1!"_s.arg(m_arquivo);
    }
    EscreverErro(destino + u'\n' + Mensagens::ExecutarEmBackup() + u'\n' + Mensagens::Destaque(tipo.descricao) + u'\n');
    return ScriptGerado;
}

QString LinhaDeComando::VerificarArgumentos(bool temArquivo, const QString& formato)
{
    if (temArquivo)
        return u"verificar não grava script: --saida não se usa com ele."_s;
    if (m_transacao)
        return u"verificar não gera script: --transacao não se usa com ele."_s;
    if (formato != u"texto"_s && formato != u"json"_s)
        return u"formato inválido: \"%1\" (use texto ou json)."_s.arg(formato);
    m_json = formato == u"json"_s;
    return {};
}

int LinhaDeComando::Verificar()
{
    const Verificacao::Relatorio relatorio = Verificacao::Verificar(m_conexao, m_mesItem, Palavras,
        [this](const TipoCorrecao& tipo, DatabaseSession& objConexao) { return GerarScript(tipo, objConexao); });
    if (!relatorio.erro.isEmpty())
        EscreverErro(RelatorioDeErro::Texto(relatorio.erro) + u'\n');
    EscreverNaSaidaPadrao(m_json ? Verificacao::Json(relatorio) : Verificacao::Texto(relatorio), u"o resumo"_s);
    return relatorio.CodigoSaida();
}

QString LinhaDeComando::GerarScript(const TipoCorrecao& tipo, DatabaseSession& objConexao)
{
    // The window's runner: the generator on a thread of its own (the only
    // one to use the session meanwhile), its end and its progress brought to
    // this thread's event loop by a watcher.
    const std::unique_ptr<Execucao> execucao = Execucao::Gerar(tipo, objConexao, m_mesItem);

    // On a terminal, the rows examined of the total and the time left, as
    // the window's dialog shows them, rewritten in place. Redirected, stderr
    // is a log: no progress in it.
    QString mostrado;
    const bool terminal = SaidaDeErroEhTerminal();
    execucao->Aguardar([&mostrado, terminal](QFutureWatcher<QString>& observador) {
        if (!terminal)
            return;
        QObject::connect(&observador, &QFutureWatcherBase::progressTextChanged, &observador,
                         [&mostrado](const QString& linha) {
                             if (linha.isEmpty() || linha == mostrado)
                                 return;
                             // The old line's end is blanked when the new one is shorter.
                             const qsizetype sobra = qMax<qsizetype>(0, mostrado.size() - linha.size());
                             EscreverErro(u'\r' + linha + QString(sobra, u' '));
                             mostrado = linha;
                         });
    });
    if (!mostrado.isEmpty())
        EscreverErro(u'\r' + QString(mostrado.size(), u' ') + u'\r');
    return execucao->Futuro().result(); // rethrows the generator's error
}

bool LinhaDeComando::SaidaDeErroEhTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void LinhaDeComando::EscreverNaSaidaPadrao(const QString& texto, const QString& oQue)
{
    if (EscreverNoConsole(stdout, texto))
        return;
#ifdef _WIN32
    // The script's own CR LF, not CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const QByteArray bytes = texto.toUtf8();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        throw ComponentError(u"Não foi possível escrever %1 na saída padrão: %2"_s.arg(
            oQue, MotivoDoSistema::DoErrno(errno)));
    }
}
