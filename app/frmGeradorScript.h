#pragma once

#include "DatabaseSession.h"

#include <QDate>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class Execucao;
class QComboBox;
class QProgressDialog;
class QPushButton;
struct TipoCorrecao;

// The tool's one window: choose a kind of correction (and, for the month-based
// kind, a month), generate its script to the clipboard, close.
class frmGeradorScript : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDate()>;

    explicit frmGeradorScript(QWidget* parent = nullptr);
    ~frmGeradorScript() override;

    // Opens the database session and fills the month list. Throws
    // ComponentError when the session cannot be opened, CancelledError when
    // the user gave up while it connected. A connection that takes longer
    // than EsperaConexao is shown meanwhile, with a Cancelar.
    void Form_Load();

    // Today's date for the month list; the system clock unless a test sets one.
    static void SetClock(Clock clock);

    // The first-day text and the closing-date text of the chosen month.
    void ObterIntervaloPeriodo(QString& primeiroDia, QString& ultimoDia);

    // The caption, and the title of the error report.
    static const QString Caption;
    static const QString CaptionDemonstracao;
    // How long a generation runs before its progress dialog opens, in ms.
    static constexpr int EsperaProgresso = 1000;
    // How long a connection may take before the window shows it, in ms.
    static constexpr int EsperaConexao = 400;
    // The progress dialog's width, its description wrapped within it.
    static constexpr int LarguraProgresso = 440;

    // Whether a generation is running (the session is its own meanwhile).
    bool Gerando() const { return m_execucao != nullptr; }
    // What the program ends with once the window is unloaded: 1 after an
    // error report, 0 otherwise.
    int CodigoSaida() const { return m_codigoSaida; }

    QComboBox* cboTipo = nullptr;
    QComboBox* cboPeriodo = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    std::unique_ptr<DatabaseSession> objConexao;
    QString strScript;

signals:
    // The window has been unloaded: its session is closed.
    void Descarregada();
    // A generation has ended, its message box (if any) answered.
    void GeracaoTerminada();

public slots:
    void cboTipo_Click();
    void Command1_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload(bool& cancel);
    void AbrirSessao(const QString& lugar);
    void IniciarGeracao(int posicao);
    void AbrirDialogoProgresso();
    void MostrarProgresso();
    void TerminarGeracao();
    void Concluir(const TipoCorrecao& tipo, const QString& script);
    void CancelarGeracao();
    void Relatar(const QString& mensagem);
    void RelatarErro(const QString& mensagem);
    QRect EmPixels(int left, int top, int width, int height) const;

    std::unique_ptr<Execucao> m_execucao; // the generation running, if any
    const TipoCorrecao* m_tipo = nullptr; // its kind
    QFutureWatcher<QString> m_observador;
    QTimer m_abrirDialogo;
    QPointer<QProgressDialog> m_dialogo;
    bool m_tinhaFoco = false; // the generate button had the focus when pressed
    bool m_fecharAoTerminar = false; // the window was closed during the generation
    int m_codigoSaida = 0;
};
