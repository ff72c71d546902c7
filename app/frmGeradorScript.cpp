#include "frmGeradorScript.h"

#include "ComponentError.h"
#include "Mensagens.h"
#include "MessagePrompt.h"
#include "Periodo.h"
#include "Progresso.h"
#include "TiposCorrecao.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString Titulo = u"ATENÇÃO"_s;

// The busy cursor while a generation runs: against a server over a slow
// network it can take minutes, with the window unable to answer.
class CursorOcupado
{
public:
    CursorOcupado() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QGuiApplication::restoreOverrideCursor(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
};

frmGeradorScript::Clock& CurrentClock()
{
    static frmGeradorScript::Clock clock = [] { return QDate::currentDate(); };
    return clock;
}

} // namespace

const QString frmGeradorScript::Caption = u"Gerador de Scripts para correções..."_s;
// On the demo database the window says so: its scripts must never reach a
// production database, and on Windows no one sees the start-up line on stderr.
const QString frmGeradorScript::CaptionDemonstracao = frmGeradorScript::Caption + u" — banco de demonstração"_s;

frmGeradorScript::frmGeradorScript(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(Caption);
    const QRect client = EmPixels(0, 0, 6405, 2175);
    setFixedSize(client.size());

    cboTipo = new QComboBox(this);
    cboTipo->setObjectName(u"cboTipo"_s);
    cboTipo->setGeometry(EmPixels(120, 120, 6195, 315));
    for (const TipoCorrecao& tipo : TiposCorrecao())
        cboTipo->addItem(tipo.item);
    cboTipo->setCurrentIndex(-1);

    cboPeriodo = new QComboBox(this);
    cboPeriodo->setObjectName(u"cboPeriodo"_s);
    cboPeriodo->setGeometry(EmPixels(1440, 600, 3315, 315));
    cboPeriodo->setVisible(false);

    Command1 = new QPushButton(u"Checa e gera SCRIPT de possiveis inconsistências"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(EmPixels(120, 1020, 6195, 495));

    Command2 = new QPushButton(u"Fechar"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setGeometry(EmPixels(120, 1620, 6195, 495));

    // Neither button answers Enter or Escape.
    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(cboTipo, cboPeriodo);
    setTabOrder(cboPeriodo, Command1);
    setTabOrder(Command1, Command2);

    connect(cboTipo, &QComboBox::activated, this, &frmGeradorScript::cboTipo_Click);
    connect(Command1, &QPushButton::clicked, this, &frmGeradorScript::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmGeradorScript::Command2_Click);
}

frmGeradorScript::~frmGeradorScript() = default;

void frmGeradorScript::SetClock(Clock clock)
{
    CurrentClock() = clock ? std::move(clock) : Clock([] { return QDate::currentDate(); });
}

QRect frmGeradorScript::EmPixels(int left, int top, int width, int height) const
{
    // 1440 twips to the inch, at the screen's logical resolution.
    const auto x = [this](int twips) { return qRound(twips * logicalDpiX() / 1440.0); };
    const auto y = [this](int twips) { return qRound(twips * logicalDpiY() / 1440.0); };
    return QRect(x(left), y(top), x(width), y(height));
}

void frmGeradorScript::Form_Load()
{
    objConexao = std::make_unique<DatabaseSession>();
    short modo = 3;
    short opcoes = 0;
    short espera = 0;
    QString conexao;
    objConexao->Open(modo, opcoes, espera, conexao);
    // Which database the scripts come from, where whoever started the tool sees it.
    std::fprintf(stderr, "gerador-scripts: banco de dados: %s\n", qUtf8Printable(objConexao->Description()));
    setWindowTitle(objConexao->IsDemo() ? CaptionDemonstracao : Caption);

    cboPeriodo->addItems(Periodo::MesesDoPeriodo(CurrentClock()()));
    cboPeriodo->setCurrentIndex(-1);
}

void frmGeradorScript::cboTipo_Click()
{
    const bool periodo = cboTipo->currentText().contains(u"Periodo:"_s, Qt::CaseInsensitive);
    cboPeriodo->setVisible(periodo);
}

void frmGeradorScript::ObterIntervaloPeriodo(QString& primeiroDia, QString& ultimoDia)
{
    Periodo::ObterIntervaloPeriodo(cboPeriodo->currentText(), primeiroDia, ultimoDia);
}

void frmGeradorScript::Command1_Click()
{
    const int posicao = cboTipo->currentIndex();
    if (posicao < 0)
        return;
    if (TiposCorrecao().at(posicao).precisaPeriodo && cboPeriodo->currentIndex() < 0) {
        MessagePrompt::Information(this, Titulo, u"Selecione o mês em Periodo antes de gerar o script."_s);
        return;
    }
    // No exception may cross the event loop: every failure ends here, in the
    // standard error report, with the clipboard as it was.
    try {
        GerarScript(posicao);
    } catch (const ComponentError& error) {
        RelatarErro(error.Message());
    } catch (const std::exception& error) {
        RelatarErro(QString::fromLocal8Bit(error.what()));
    }
}

void frmGeradorScript::GerarScript(int posicao)
{
    const TipoCorrecao& tipo = TiposCorrecao().at(posicao);
    std::optional<QString> script;
    {
        // Restored before any message box, the error report included: the
        // exception leaves this scope before it is reported.
        const CursorOcupado ocupado;
        script = ExecutarGeracao(tipo);
    }
    if (!script) {
        if (m_fecharAoTerminar) {
            close();
            return;
        }
        MessagePrompt::Information(this, Titulo, u"Geração cancelada: nenhum script foi gerado."_s);
        return;
    }
    strScript = *script;
    const QString descricao = tipo.descricao;

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (strScript.isEmpty()) {
        MessagePrompt::Information(this, Titulo, Mensagens::NadaEncontrado());
        return;
    }
    clipboard->setText(strScript);
    if (clipboard->text() != strScript)
        throw ComponentError(u"Não foi possível colocar o script na área de transferência."_s);
    MessagePrompt::Information(this, Titulo,
                               u"Script gerado para AREA DE TRANFERÊNCIA!\r\n"_s + Mensagens::ExecutarEmBackup()
                                   + u"\r\n"_s + Mensagens::Destaque(descricao));
}

// The generator runs on a thread of its own, the only one to use the session
// until it ends, while this one keeps the window painting and answering: a
// generation over a slow link, or on a large database, takes minutes. Nothing
// when the generation was cancelled; its exception, if it threw one.
std::optional<QString> frmGeradorScript::ExecutarGeracao(const TipoCorrecao& tipo)
{
    // The month is read here: widgets belong to this thread.
    const QString mes = cboPeriodo->currentText();
    DatabaseSession& sessao = *objConexao;
    sessao.ResetCancel();
    const qint64 respondidasAntes = sessao.QueriesAnswered();
    Progresso progresso;
    QString script;
    std::exception_ptr falha;
    std::unique_ptr<QThread> trabalho(QThread::create([&] {
        try {
            script = tipo.gerar(
                sessao,
                [&mes](QString& primeiroDia, QString& ultimoDia) {
                    Periodo::ObterIntervaloPeriodo(mes, primeiroDia, ultimoDia);
                },
                &progresso);
        } catch (...) {
            falha = std::current_exception();
        }
    }));

    // One generation at a time.
    m_gerando = true;
    m_cancelada = false;
    // Disabled with the focus on it, the button would hand the focus to
    // "Fechar", and a second press of Space would close the window.
    const bool tinhaFoco = Command1->hasFocus();
    if (tinhaFoco)
        Command1->clearFocus();
    Command1->setEnabled(false);
    cboTipo->setEnabled(false);
    const auto fim = qScopeGuard([this, tinhaFoco] {
        m_gerando = false;
        Command1->setEnabled(true);
        cboTipo->setEnabled(true);
        if (tinhaFoco)
            Command1->setFocus();
    });

    std::unique_ptr<QProgressDialog> dialogo;
    const auto mostrarProgresso = [&] {
        if (!dialogo)
            return;
        const qsizetype total = progresso.Total();
        if (total > 0) {
            const qsizetype examinadas = progresso.Examinadas();
            dialogo->setRange(0, int(qMin<qsizetype>(total, INT_MAX)));
            dialogo->setValue(int(qMin(examinadas, total)));
            dialogo->setLabelText(u"%1\n\n%2 de %3 registros examinados"_s.arg(
                tipo.descricao, QString::number(examinadas), QString::number(total)));
        } else {
            // Until the first query answers, or when it gave nothing to go through.
            dialogo->setRange(0, 0);
            dialogo->setLabelText(u"%1\n\n%2 consultas respondidas"_s.arg(
                tipo.descricao, QString::number(sessao.QueriesAnswered() - respondidasAntes)));
        }
    };
    QTimer abrir;
    abrir.setSingleShot(true);
    connect(&abrir, &QTimer::timeout, this, [&] {
        dialogo = std::make_unique<QProgressDialog>(this);
        dialogo->setWindowTitle(Caption);
        dialogo->setCancelButtonText(u"Cancelar"_s);
        dialogo->setWindowModality(Qt::ApplicationModal);
        // It stays open at its end; it goes when the generation does.
        dialogo->setAutoReset(false);
        dialogo->setAutoClose(false);
        dialogo->setMinimumDuration(0);
        // The button and Escape alike.
        connect(dialogo.get(), &QProgressDialog::canceled, this, &frmGeradorScript::CancelarGeracao);
        mostrarProgresso();
        dialogo->show();
    });
    // The generator only stores its counts; they are shown at this pace.
    QTimer atualizar;
    atualizar.setInterval(100);
    connect(&atualizar, &QTimer::timeout, this, mostrarProgresso);

    // Events are handled here until the thread's end is posted. Not a
    // QEventLoop: once an error report has asked the program to end, exec()
    // returns at once.
    bool terminou = false;
    connect(trabalho.get(), &QThread::finished, this, [&terminou] { terminou = true; });
    trabalho->start();
    abrir.start(EsperaProgresso);
    atualizar.start();
    while (!terminou)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    trabalho->wait();
    atualizar.stop();
    dialogo.reset();

    // Once cancelled, whatever the generator ended with is dropped: a script
    // made in the last moment as much as the error of a cut query.
    if (m_cancelada)
        return std::nullopt;
    if (falha)
        std::rethrow_exception(falha);
    return script;
}

void frmGeradorScript::CancelarGeracao()
{
    if (!m_gerando || m_cancelada)
        return;
    m_cancelada = true;
    objConexao->Cancel();
}

void frmGeradorScript::Command2_Click()
{
    close();
}

void frmGeradorScript::closeEvent(QCloseEvent* event)
{
    // The session is the generator's until it stops: cancel it, and close
    // once it has.
    if (m_gerando) {
        m_fecharAoTerminar = true;
        CancelarGeracao();
        event->ignore();
        return;
    }
    bool cancel = false;
    try {
        Form_Unload(cancel);
    } catch (const ComponentError& error) {
        RelatarErro(error.Message());
    }
    event->setAccepted(!cancel);
    if (!cancel)
        emit Descarregada();
}

void frmGeradorScript::Form_Unload(bool& cancel)
{
    Q_UNUSED(cancel); // closing always goes ahead
    if (objConexao) {
        objConexao->Close();
        objConexao.reset();
    }
}

void frmGeradorScript::RelatarErro(const QString& mensagem)
{
    MessagePrompt::RuntimeError(this, Caption, mensagem);
    QCoreApplication::exit(1);
}
