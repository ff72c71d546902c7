#pragma once

#include "DatabaseSession.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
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
    // ComponentError when the session cannot be opened.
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

    QComboBox* cboTipo = nullptr;
    QComboBox* cboPeriodo = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    std::unique_ptr<DatabaseSession> objConexao;
    QString strScript;

signals:
    // The window has been unloaded: its session is closed.
    void Descarregada();

public slots:
    void cboTipo_Click();
    void Command1_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload(bool& cancel);
    void GerarScript(int posicao);
    std::optional<QString> ExecutarGeracao(const TipoCorrecao& tipo);
    void CancelarGeracao();
    void RelatarErro(const QString& mensagem);
    QRect EmPixels(int left, int top, int width, int height) const;

    bool m_gerando = false;
    bool m_cancelada = false;
    bool m_fecharAoTerminar = false; // the window was closed during the generation
};
