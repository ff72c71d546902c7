#include "frmGeradorScript.h"

#include "ComponentError.h"
#include "Execucao.h"
#include "Mensagens.h"
#include "MessagePrompt.h"
#include "Periodo.h"
#include "SaidaDeTexto.h"
#include "TiposCorrecao.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString Titulo = u"ATENÇÃO"_s;

// A progress dialog of a fixed width, its text wrapped within it: a long
// description would otherwise make it as wide as the description.
class DialogoProgresso : public QProgressDialog
{
public:
    DialogoProgresso(QWidget* parent, const QString& titulo)
        : QProgressDialog(parent)
    {
        setWindowTitle(titulo);
        m_rotulo = new QLabel(this);
        m_rotulo->setWordWrap(true);
        m_rotulo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setLabel(m_rotulo);
        setCancelButtonText(u"Cancelar"_s);
        // It stays open at its end; it goes when the work does.
        setAutoReset(false);
        setAutoClose(false);
        setMinimumDuration(0);
        setFixedWidth(frmGeradorScript::LarguraProgresso);
        // The normal pointer: Cancelar can be pressed.
        setCursor(Qt::ArrowCursor);
    }

    QSize sizeHint() const override
    {
        // The label's height at the width it is given, not at its own.
        const QSize base = QProgressDialog::sizeHint();
        const int margens = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this)
            + style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
        const int altura = m_rotulo->heightForWidth(frmGeradorScript::LarguraProgresso - margens);
        return QSize(frmGeradorScript::LarguraProgresso, base.height() - m_rotulo->sizeHint().height() + altura);
    }

private:
    QLabel* m_rotulo;
};

const QString Aguardando = u"Aguardando a resposta do banco de dados..."_s;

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

    connect(&m_observador, &QFutureWatcherBase::progressValueChanged, this, &frmGeradorScript::MostrarProgresso);
    connect(&m_observador, &QFutureWatcherBase::progressTextChanged, this, &frmGeradorScript::MostrarProgresso);
    connect(&m_observador, &QFutureWatcherBase::finished, this, &frmGeradorScript::TerminarGeracao);
    m_abrirDialogo.setSingleShot(true);
    connect(&m_abrirDialogo, &QTimer::timeout, this, &frmGeradorScript::AbrirDialogoProgresso);
}

frmGeradorScript::~frmGeradorScript()
{
    // A window destroyed mid-generation (never in the program: closing waits
    // for the end) stops it before the session goes.
    if (m_execucao) {
        m_observador.disconnect(this);
        m_execucao->Cancelar();
        m_execucao.reset();
    }
}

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
    // The demo database opens at once; a server may take the whole login
    // timeout to answer, or never: that wait is shown, and can be given up.
    const QString lugar = DatabaseSession::ConfiguredPlace();
    if (lugar.isEmpty()) {
        short modo = 3;
        short opcoes = 0;
        short espera = 0;
        QString conexao;
        objConexao->Open(modo, opcoes, espera, conexao);
    } else {
        AbrirSessao(lugar);
    }
    // Which database the scripts come from, where whoever started the tool sees it.
    SaidaDeTexto::EscreverErro(u"gerador-scripts: banco de dados: %1\n"_s.arg(objConexao->Description()));
    setWindowTitle(objConexao->IsDemo() ? CaptionDemonstracao : Caption);

    cboPeriodo->addItems(Periodo::MesesDoPeriodo(CurrentClock()()));
    cboPeriodo->setCurrentIndex(-1);
}

// Open runs on a thread of its own while this one waits in an event loop
// for its end, and shows, after EsperaConexao, where it is connecting to.
// Cancelar gives the login up: CancelledError, and the program ends as
// "Fechar" ends it.
void frmGeradorScript::AbrirSessao(const QString& lugar)
{
    DatabaseSession& sessao = *objConexao;
    Execucao abertura(
        [&sessao](QPromise<QString>&) {
            short modo = 3;
            short opcoes = 0;
            short espera = 0;
            QString conexao;
            sessao.Open(modo, opcoes, espera, conexao);
            return QString();
        },
        [&sessao] { sessao.Cancel(); });

    std::unique_ptr<DialogoProgresso> dialogo;
    QTimer mostrar;
    mostrar.setSingleShot(true);
    connect(&mostrar, &QTimer::timeout, this, [&] {
        // Beside the window to be, out of the task bar as it is.
        dialogo = std::make_unique<DialogoProgresso>(parentWidget(), Caption);
        dialogo->setObjectName(u"Conectando"_s);
        dialogo->setRange(0, 0);
        dialogo->setLabelText(u"Conectando ao banco de dados: %1..."_s.arg(lugar));
        const auto desistir = [&] {
            dialogo->hide();
            abertura.Cancelar();
        };
        connect(dialogo.get(), &QProgressDialog::canceled, this, desistir);
        connect(dialogo.get(), &QDialog::rejected, this, desistir);
        dialogo->show();
    });
    mostrar.start(EsperaConexao);
    abertura.Aguardar();
    mostrar.stop();
    dialogo.reset();

    if (abertura.Cancelada())
        throw CancelledError();
    abertura.Futuro().waitForFinished(); // rethrows Open's error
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
    if (posicao < 0 || m_execucao)
        return;
    if (TiposCorrecao().at(posicao).precisaPeriodo && cboPeriodo->currentIndex() < 0) {
        MessagePrompt::Information(this, Titulo, u"Selecione o mês em Periodo antes de gerar o script."_s);
        return;
    }
    IniciarGeracao(posicao);
}

// The generator runs on a thread of its own, the only one to use the session
// until it ends, while this one goes back to the event loop: the window keeps
// painting and answering (Fechar and the close box included) for the minutes
// a generation over a slow link, or on a large database, can take. Its end
// comes back as the watcher's signal, in TerminarGeracao.
void frmGeradorScript::IniciarGeracao(int posicao)
{
    m_tipo = &TiposCorrecao().at(posicao);

    // One generation at a time. Disabled with the focus on it, the button
    // would hand the focus to "Fechar", and a second press of Space would
    // close the window.
    m_tinhaFoco = Command1->hasFocus();
    if (m_tinhaFoco)
        Command1->clearFocus();
    Command1->setEnabled(false);
    cboTipo->setEnabled(false);
    // Busy over the window, before the first query can go out; its progress
    // dialog keeps the normal pointer.
    setCursor(Qt::WaitCursor);

    // The month is read here: widgets belong to this thread.
    m_execucao = Execucao::Gerar(*m_tipo, *objConexao, cboPeriodo->currentText());
    m_observador.setFuture(m_execucao->Futuro());
    m_abrirDialogo.start(EsperaProgresso);
}

void frmGeradorScript::AbrirDialogoProgresso()
{
    if (!m_execucao || m_execucao->Cancelada())
        return;
    auto* dialogo = new DialogoProgresso(this, Caption);
    // Not modal: a window blocked by a modal dialog never receives the close
    // request of its title bar. The generate button and the kinds are
    // disabled instead.
    dialogo->setWindowModality(Qt::NonModal);
    // The button, Escape and the dialog's own close box alike. Escape is a
    // shortcut of the dialog's while it is the active window; otherwise the
    // dialog rejects itself, which hides it: that is a Cancel too, never a
    // dialog gone with the generation still running.
    connect(dialogo, &QProgressDialog::canceled, this, &frmGeradorScript::CancelarGeracao);
    connect(dialogo, &QDialog::rejected, this, &frmGeradorScript::CancelarGeracao);
    m_dialogo = dialogo;
    MostrarProgresso();
    dialogo->show();
}

void frmGeradorScript::MostrarProgresso()
{
    if (!m_dialogo || !m_execucao || m_execucao->Cancelada())
        return;
    const QString& descricao = m_tipo->descricao;
    const int maximo = m_observador.progressMaximum();
    const QString texto = m_observador.progressText();
    if (maximo > 0 && !texto.isEmpty()) {
        m_dialogo->setRange(0, maximo);
        m_dialogo->setValue(m_observador.progressValue());
        m_dialogo->setLabelText(descricao + u"\n\n"_s + texto);
    } else {
        // Until the first answer of the first block of rows.
        m_dialogo->setRange(0, 0);
        m_dialogo->setLabelText(descricao + u"\n\n"_s + Aguardando);
    }
}

void frmGeradorScript::TerminarGeracao()
{
    if (!m_execucao)
        return;
    m_abrirDialogo.stop();
    // Gone before any message box.
    delete m_dialogo.data();
    const std::unique_ptr<Execucao> execucao = std::move(m_execucao);
    const QFuture<QString> futuro = execucao->Futuro();
    const bool cancelada = execucao->Cancelada();
    m_observador.setFuture(QFuture<QString>());

    unsetCursor();
    Command1->setEnabled(true);
    cboTipo->setEnabled(true);
    if (m_tinhaFoco)
        Command1->setFocus();

    if (m_fecharAoTerminar) {
        close();
        emit GeracaoTerminada();
        return;
    }
    // Once cancelled, whatever the generator ended with is dropped: a script
    // made in the last moment as much as the error of a cut query.
    if (cancelada) {
        MessagePrompt::Information(this, Titulo, u"Geração cancelada: nenhum script foi gerado."_s);
        emit GeracaoTerminada();
        return;
    }
    // No exception may cross the event loop: every failure ends here, in the
    // standard error report, with the clipboard as it was.
    try {
        Concluir(*m_tipo, futuro.result());
    } catch (const ComponentError& error) {
        RelatarErro(error.Message());
    } catch (const std::exception& error) {
        RelatarErro(QString::fromLocal8Bit(error.what()));
    }
    emit GeracaoTerminada();
}

void frmGeradorScript::Concluir(const TipoCorrecao& tipo, const QString& script)
{
    strScript = script;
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

void frmGeradorScript::CancelarGeracao()
{
    if (!m_execucao || m_execucao->Cancelada())
        return;
    // Hidden once, for good: nothing shows it again. Deleted later, since
    // its own Cancelar may have called here.
    if (QProgressDialog* dialogo = m_dialogo) {
        m_dialogo = nullptr;
        dialogo->hide();
        dialogo->setParent(nullptr);
        dialogo->deleteLater();
    }
    // Never waits: the session delivers the cancel on its own side.
    m_execucao->Cancelar();
}

void frmGeradorScript::Command2_Click()
{
    close();
}

void frmGeradorScript::closeEvent(QCloseEvent* event)
{
    // The session is the generator's until it stops: cancel it, and close
    // once it has (TerminarGeracao), within about a second.
    if (m_execucao) {
        m_fecharAoTerminar = true;
        CancelarGeracao();
        event->ignore();
        return;
    }
    bool cancel = false;
    try {
        Form_Unload(cancel);
    } catch (const ComponentError& error) {
        Relatar(error.Message());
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

void frmGeradorScript::Relatar(const QString& mensagem)
{
    MessagePrompt::RuntimeError(this, Caption, mensagem);
    m_codigoSaida = 1;
}

// The error report ends the program: the window closes, and main returns 1.
void frmGeradorScript::RelatarErro(const QString& mensagem)
{
    Relatar(mensagem);
    close();
}
