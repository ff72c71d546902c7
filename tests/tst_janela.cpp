#include "ComponentError.h"
#include "GerarScriptCentavos.h"
#include "MessagePrompt.h"
#include "Periodo.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"
#include "frmGeradorScript.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Sucesso = u"Script gerado para AREA DE TRANFERÊNCIA!\r\n"
                        u"Executar o SCRIPT em um BACKUP e checar a devida correção, para após aplicar no BANCO "
                        u"ORIGINAL!\r\n"
                        u"   ***["_s;
const QString NadaEncontrado = u"Não foi encontrado nenhuma inconsistencia na seleção de correção."_s;
const QString Cancelada = u"Geração cancelada: nenhum script foi gerado."_s;

// A window loaded on a test database, with its message boxes recorded.
struct Janela {
    explicit Janela(TestDatabase& db, QDate hoje = QDate(2026, 12, 12))
        : Janela(db.Connection(), hoje)
    {
    }
    Janela(const QString& conexao, QDate hoje)
        : ambiente("DATABASE_SESSION_CONNECTION", conexao)
    {
        MessagePrompt::SetRecorder([this](const MessagePrompt::Shown& shown) { mensagens.append(shown); });
        frmGeradorScript::SetClock([hoje] { return hoje; });
        form.Form_Load();
    }
    ~Janela()
    {
        MessagePrompt::SetRecorder({});
        frmGeradorScript::SetClock({});
    }

    // As the user does: choose an item of a list.
    static void Escolher(QComboBox* lista, int posicao)
    {
        lista->setCurrentIndex(posicao);
        emit lista->activated(posicao);
    }

    // Presses the generate button, as the user does, and waits for the end
    // of the generation it starts (its message answered); false when it
    // never ends.
    bool Gerar()
    {
        QSignalSpy fim(&form, &frmGeradorScript::GeracaoTerminada);
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        return !fim.isEmpty() || fim.wait(60000);
    }

    // Shown on screen, with the kind at `posicao` chosen; false when the
    // window never shows.
    bool MostrarEscolhendo(int posicao)
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return false;
        Escolher(form.cboTipo, posicao);
        return true;
    }

    ScopedEnvironment ambiente;
    QList<MessagePrompt::Shown> mensagens;
    frmGeradorScript form;
};

// The TDS test server speaks over POSIX sockets: a Windows build runs the
// embedded rows alone.
#define SKIP_WITHOUT_TDS_SERVER(banco)                                                                    \
    if ((banco) == Backend::Odbc && !TdsTestServer::Built())                                             \
    QSKIP("the TDS test server is not built on this platform")

// The demo data answered slowly: the embedded session pausing before each
// statement, or the TDS test server waiting before each batch (which an
// ATTENTION cuts short), as a slow link or a large database would.
class BancoLento
{
public:
    BancoLento(Backend banco, TestDatabase& db, int pausaMs)
        : m_banco(banco)
        , m_pausaMs(pausaMs)
    {
        if (banco == Backend::Odbc)
            m_servidor = std::make_unique<TdsTestServer>(db.Path(), TdsServerOptions{.delayMs = pausaMs});
        m_conexao = m_servidor ? m_servidor->Connection() : db.Connection();
    }
    QString Conexao() const { return m_conexao; }
    bool Pronto() const { return !m_servidor || m_servidor->IsRunning(); }

    void Aplicar(DatabaseSession& sessao) const
    {
        if (m_banco == Backend::Embedded && m_pausaMs > 0) {
            const int pausa = m_pausaMs;
            sessao.SetQueryListener([pausa](const QString&) { QThread::msleep(ulong(pausa)); });
        }
    }

private:
    Backend m_banco;
    int m_pausaMs;
    std::unique_ptr<TdsTestServer> m_servidor;
    QString m_conexao;
};

// While a generation runs, a timer of the test every 20 ms: how late it fires,
// what the window and its progress dialog show, and an action of the test.
class Observador : public QObject
{
public:
    explicit Observador(frmGeradorScript& form)
        : m_form(form)
    {
        form.installEventFilter(this);
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }

    void Iniciar()
    {
        m_relogio.start();
        m_ultimo = 0;
        m_timer.start();
    }
    void Parar() { m_timer.stop(); }

    std::function<void(QProgressDialog*)> acao; // every tick, with the open dialog or null

    qint64 maiorIntervalo = 0;
    qint64 dialogoAberto = -1; // ms after the start when first seen
    QList<int> valores; // the bar's values, while the dialog is open
    QString titulo;
    QString rotulo;
    QString botao;
    bool modal = false;
    bool botaoHabilitado = false; // the generate button, or the kind list, enabled during the generation
    int pinturas = 0; // of the window, during the generation

    qint64 Agora() const { return m_relogio.elapsed(); }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (objeto == &m_form && evento->type() == QEvent::Paint && m_timer.isActive())
            ++pinturas;
        return false;
    }

private:
    void Tick()
    {
        const qint64 agora = m_relogio.elapsed();
        maiorIntervalo = qMax(maiorIntervalo, agora - m_ultimo);
        m_ultimo = agora;
        // Ticks also come once the generation has ended, before the test
        // stops the timer: only the generation's own count.
        if (m_form.Gerando())
            botaoHabilitado = botaoHabilitado || m_form.Command1->isEnabled() || m_form.cboTipo->isEnabled();
        m_form.update();
        QProgressDialog* dialogo = m_form.findChild<QProgressDialog*>();
        if (dialogo && !dialogo->isVisible())
            dialogo = nullptr;
        if (dialogo) {
            if (dialogoAberto < 0)
                dialogoAberto = agora;
            valores << dialogo->value();
            titulo = dialogo->windowTitle();
            rotulo = dialogo->labelText();
            if (QPushButton* cancelar = dialogo->findChild<QPushButton*>())
                botao = cancelar->text();
            modal = dialogo->isModal() || dialogo->windowModality() != Qt::NonModal;
        }
        if (acao)
            acao(dialogo);
    }

    frmGeradorScript& m_form;
    QTimer m_timer;
    QElapsedTimer m_relogio;
    qint64 m_ultimo = 0;
};

// Counts the Show events of the object it watches.
class ContadorDeMostras : public QObject
{
public:
    int mostras = 0;

protected:
    bool eventFilter(QObject*, QEvent* evento) override
    {
        if (evento->type() == QEvent::Show)
            ++mostras;
        return false;
    }
};

// The cents script of the demo data, from a session no window touches.
QString ScriptCentavos(TestDatabase& db)
{
    return GerarScriptCentavos(db.Session());
}

} // namespace

class TestJanela : public QObject
{
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(u"texto anterior"_s); }

    void layoutAndStartState();
    void captionNamesTheDemoDatabase_data();
    void captionNamesTheDemoDatabase();
    void nothingChosenDoesNothing();
    void periodListFollowsTheKind();
    void monthList_data();
    void monthList();
    void noMonthChosen();
    void successMessages_data();
    void successMessages();
    void emptyResultClearsTheClipboard();
    void secondGenerationReplacesTheFirst();
    void generatorFailureIsReported_data();
    void generatorFailureIsReported();
    void loadFailureThrows();
    void busyCursorDuringGeneration_data();
    void busyCursorDuringGeneration();
    void closingClosesTheSession_data();
    void closingClosesTheSession();
    void progressDialogWhileGenerating_data();
    void progressDialogWhileGenerating();
    void cancelMidBatch_data();
    void cancelMidBatch();
    void closingDuringGeneration_data();
    void closingDuringGeneration();
    void progressDialogFitsItsText();
    void connectingIsShown();
    void progressMovesWithEachResultSet();
    void cancelOnASilentServerWithinASecond();
};

void TestJanela::layoutAndStartState()
{
    TestDatabase db;
    Janela j(db);
    frmGeradorScript& f = j.form;

    QCOMPARE(f.windowTitle(), u"Gerador de Scripts para correções..."_s);
    QVERIFY(f.windowFlags() & Qt::Dialog);
    QVERIFY(!(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(f.minimumSize(), f.maximumSize());

    struct Esperado {
        QWidget* widget;
        QRect twips;
    };
    const Esperado controles[] = {
        {f.cboTipo, {120, 120, 6195, 315}},
        {f.cboPeriodo, {1440, 600, 3315, 315}},
        {f.Command1, {120, 1020, 6195, 495}},
        {f.Command2, {120, 1620, 6195, 495}},
    };
    const auto px = [&](int twips, int dpi) { return qRound(twips * dpi / 1440.0); };
    const int dx = f.logicalDpiX();
    const int dy = f.logicalDpiY();
    QCOMPARE(f.size(), QSize(px(6405, dx), px(2175, dy)));
    for (const Esperado& e : controles) {
        QCOMPARE(e.widget->geometry(),
                 QRect(px(e.twips.x(), dx), px(e.twips.y(), dy), px(e.twips.width(), dx), px(e.twips.height(), dy)));
    }
    if (dx == 96 && dy == 96) {
        QCOMPARE(f.size(), QSize(427, 145));
        QCOMPARE(f.cboPeriodo->geometry(), QRect(96, 40, 221, 21));
    }

    QCOMPARE(f.cboTipo->count(), 3);
    QCOMPARE(f.cboTipo->itemText(0), u"T008: Corrigir Centavos"_s);
    QCOMPARE(f.cboTipo->itemText(1), u"T008: Falta de registro tabela [Mov. em Vendas Cartão]"_s);
    QCOMPARE(f.cboTipo->itemText(2), u"Periodo: Corrigir duplicidade em NFs onde uma diverge valor "_s);
    QCOMPARE(f.cboTipo->itemText(2).size(), 60);
    QVERIFY(!f.cboTipo->isEditable() && !f.cboPeriodo->isEditable());
    QCOMPARE(f.Command1->text(), u"Checa e gera SCRIPT de possiveis inconsistências"_s);
    QCOMPARE(f.Command2->text(), u"Fechar"_s);
    QVERIFY(!f.Command1->isDefault() && !f.Command1->autoDefault());
    QVERIFY(!f.Command2->isDefault() && !f.Command2->autoDefault());

    QCOMPARE(f.cboTipo->nextInFocusChain(), f.cboPeriodo);
    QCOMPARE(f.cboPeriodo->nextInFocusChain(), f.Command1);
    QCOMPARE(f.Command1->nextInFocusChain(), f.Command2);

    QCOMPARE(f.cboTipo->currentIndex(), -1);
    QCOMPARE(f.cboPeriodo->currentIndex(), -1);
    QVERIFY(f.cboPeriodo->isHidden());
    QVERIFY(f.objConexao && f.objConexao->IsOpen());
    QVERIFY(f.strScript.isEmpty());
}

void TestJanela::captionNamesTheDemoDatabase_data()
{
    QTest::addColumn<QString>("onde"); // where the connection comes from
    QTest::addColumn<QString>("titulo");
    const QString comum = u"Gerador de Scripts para correções..."_s;
    const QString demo = u"Gerador de Scripts para correções... \u2014 banco de demonstração"_s;
    //                                where              caption
    QTest::newRow("demo database") << u"nothing"_s     << demo;
    QTest::newRow("environment")   << u"environment"_s << comum;
    QTest::newRow("settings file") << u"file"_s        << comum;
}

// Whatever the database, the scripts are the same: only the caption tells the
// demo database from one that was configured.
void TestJanela::captionNamesTheDemoDatabase()
{
    QFETCH(QString, onde);
    QFETCH(QString, titulo);
    TestDatabase db;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ScopedEnvironment config("XDG_CONFIG_HOME", home.filePath(u"config"_s));
    ScopedEnvironment data("XDG_DATA_HOME", home.filePath(u"data"_s));
    ScopedEnvironment ambiente("DATABASE_SESSION_CONNECTION", onde == u"environment"_s ? db.Connection() : QString());
#ifdef Q_OS_WIN
    // Windows has no XDG folders: the test mode's own AppData folders instead,
    // where a settings file left by an interrupted run is the test's own.
    QStandardPaths::setTestModeEnabled(true);
    const auto modoNormal = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
#endif
    const QString pasta = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir().mkpath(pasta));
    const QString caminhoIni = QDir(pasta).filePath(u"database-session.ini"_s);
    QFile::remove(caminhoIni);
    const auto semIni = qScopeGuard([&caminhoIni] { QFile::remove(caminhoIni); });
    if (onde == u"file"_s) {
        QFile ini(caminhoIni);
        QVERIFY2(ini.open(QIODevice::WriteOnly), qPrintable(ini.errorString()));
        ini.write("connection=\"" + db.Connection().toUtf8() + "\"\n");
    }

    frmGeradorScript form;
    form.Form_Load();
    QCOMPARE(form.windowTitle(), titulo);
    QCOMPARE(form.objConexao->IsDemo(), onde == u"nothing"_s);
}

void TestJanela::nothingChosenDoesNothing()
{
    TestDatabase db(true);
    Janela j(db);
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);
    QVERIFY(j.mensagens.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
    QVERIFY(j.form.strScript.isEmpty());
}

void TestJanela::periodListFollowsTheKind()
{
    TestDatabase db;
    Janela j(db);
    frmGeradorScript& f = j.form;
    f.show();

    Janela::Escolher(f.cboTipo, 2);
    QVERIFY(f.cboPeriodo->isVisible());
    Janela::Escolher(f.cboPeriodo, 3);
    Janela::Escolher(f.cboTipo, 0);
    QVERIFY(!f.cboPeriodo->isVisible());
    Janela::Escolher(f.cboTipo, 1);
    QVERIFY(!f.cboPeriodo->isVisible());
    Janela::Escolher(f.cboTipo, 2);
    QVERIFY(f.cboPeriodo->isVisible());
    QCOMPARE(f.cboPeriodo->currentIndex(), 3);

    // By keyboard too: Down on the closed list chooses the next kind.
    f.cboTipo->setFocus();
    Janela::Escolher(f.cboTipo, 1);
    QTest::keyClick(f.cboTipo, Qt::Key_Down);
    QCOMPARE(f.cboTipo->currentIndex(), 2);
    QVERIFY(f.cboPeriodo->isVisible());

    // The list is the table of kinds, and the month list shows exactly for the
    // kinds that work on a month.
    QCOMPARE(f.cboTipo->count(), TiposCorrecao().size());
    for (int posicao = 0; posicao < TiposCorrecao().size(); ++posicao) {
        const TipoCorrecao& tipo = TiposCorrecao().at(posicao);
        QCOMPARE(f.cboTipo->itemText(posicao), tipo.item);
        QCOMPARE(tipo.precisaPeriodo, tipo.item.contains(u"Periodo:"_s));
        Janela::Escolher(f.cboTipo, posicao);
        QCOMPARE(f.cboPeriodo->isVisible(), tipo.precisaPeriodo);
    }
}

void TestJanela::monthList_data()
{
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<QStringList>("meses");
    // clang-format off
    //                                   loaded on            months, newest first
    QTest::newRow("15 January 2027") << QDate(2027, 1, 15)
                                     << QStringList{u"01/2027"_s, u"12/2026"_s, u"11/2026"_s, u"10/2026"_s,
                                                    u"09/2026"_s, u"08/2026"_s, u"07/2026"_s};
    QTest::newRow("31 March 2027")   << QDate(2027, 3, 31)
                                     << QStringList{u"03/2027"_s, u"02/2027"_s, u"01/2027"_s, u"12/2026"_s,
                                                    u"11/2026"_s, u"10/2026"_s, u"09/2026"_s};
    QTest::newRow("15 January 2026") << QDate(2026, 1, 15)
                                     << QStringList{u"01/2026"_s, u"12/2025"_s, u"11/2025"_s, u"10/2025"_s,
                                                    u"09/2025"_s, u"08/2025"_s, u"07/2025"_s};
    QTest::newRow("31 March 2026")   << QDate(2026, 3, 31)
                                     << QStringList{u"03/2026"_s, u"02/2026"_s, u"01/2026"_s, u"12/2025"_s,
                                                    u"11/2025"_s, u"10/2025"_s, u"09/2025"_s};
    QTest::newRow("31 August 2024")  << QDate(2024, 8, 31)
                                     << QStringList{u"08/2024"_s, u"07/2024"_s, u"06/2024"_s, u"05/2024"_s,
                                                    u"04/2024"_s, u"03/2024"_s, u"02/2024"_s};
    // clang-format on
}

void TestJanela::monthList()
{
    QFETCH(QDate, hoje);
    QFETCH(QStringList, meses);
    // The generators' list, and the window's list built from it.
    QCOMPARE(Periodo::MesesDoPeriodo(hoje), meses);
    TestDatabase db;
    Janela j(db, hoje);
    QStringList itens;
    for (int i = 0; i < j.form.cboPeriodo->count(); ++i)
        itens.append(j.form.cboPeriodo->itemText(i));
    QCOMPARE(itens, meses);
    QCOMPARE(j.form.cboPeriodo->currentText(), QString());

    Janela::Escolher(j.form.cboPeriodo, 1);
    QString primeiroDia = u"lixo"_s;
    QString ultimoDia = u"31/12/1999"_s;
    j.form.ObterIntervaloPeriodo(primeiroDia, ultimoDia);
    QCOMPARE(primeiroDia, u"01/"_s + meses.at(1));
}

void TestJanela::noMonthChosen()
{
    TestDatabase db(true);
    Janela j(db);
    j.form.strScript = u"anterior"_s;
    Janela::Escolher(j.form.cboTipo, 2);
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).icon, QMessageBox::Information);
    QCOMPARE(j.mensagens.at(0).title, u"ATENÇÃO"_s);
    QCOMPARE(j.mensagens.at(0).text, u"Selecione o mês em Periodo antes de gerar o script."_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
    QCOMPARE(j.form.strScript, u"anterior"_s);
}

void TestJanela::successMessages_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("ultimaLinha");
    //                        kind  last line of the message
    QTest::newRow("cents")     << 0 << u"CORREÇÃO DE CENTAVOS EM MEIOS DE PAGAMENTO CARTÃO"_s;
    QTest::newRow("missing")   << 1 << u"CORREÇÃO DE FALTA DE REGISTRO DA TABELA [MOVIMENTAÇÃO EM VENDAS - CARTÕES]"_s;
    QTest::newRow("duplicate") << 2 << u"CORREÇÃO DE NFS QUE ENCONTRA-SE EM DUPLICIDADE DEVIDO A PERCA DE BANCO E "
                                       u"IMPORTAÇÃO DE XML, SEM SETAR POSIÇÃO DA NUMERAÇÃO DA NOTA CORRETAMENTE"_s;
}

void TestJanela::successMessages()
{
    QFETCH(int, tipo);
    QFETCH(QString, ultimaLinha);
    TestDatabase db(true); // the demo data holds something for every kind
    Janela j(db, QDate::currentDate());
    Janela::Escolher(j.form.cboTipo, tipo);
    if (tipo == 2)
        Janela::Escolher(j.form.cboPeriodo, 0);
    QVERIFY(j.Gerar());

    QVERIFY(!j.form.strScript.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), j.form.strScript);
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).icon, QMessageBox::Information);
    QCOMPARE(j.mensagens.at(0).title, u"ATENÇÃO"_s);
    QCOMPARE(j.mensagens.at(0).text, Sucesso + ultimaLinha + u"]***"_s);
}

void TestJanela::emptyResultClearsTheClipboard()
{
    TestDatabase db; // no rows: nothing to correct
    Janela j(db);
    Janela::Escolher(j.form.cboTipo, 0);
    QVERIFY(j.Gerar());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).title, u"ATENÇÃO"_s);
    QCOMPARE(j.mensagens.at(0).text, NadaEncontrado);
    QCOMPARE(j.mensagens.at(0).icon, QMessageBox::Information);
}

void TestJanela::secondGenerationReplacesTheFirst()
{
    TestDatabase db(true);
    Janela j(db, QDate::currentDate());
    Janela::Escolher(j.form.cboTipo, 0);
    QVERIFY(j.Gerar());
    const QString primeiro = j.form.strScript;
    QVERIFY(primeiro.startsWith(u"UPDATE "_s));

    Janela::Escolher(j.form.cboTipo, 1);
    QVERIFY(j.Gerar());
    QVERIFY(j.form.strScript.startsWith(u"INSERT INTO "_s));
    QVERIFY(!j.form.strScript.contains(u"UPDATE "_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), j.form.strScript);
    QCOMPARE(j.mensagens.size(), 2);
}

void TestJanela::generatorFailureIsReported_data()
{
    QTest::addColumn<Backend>("banco");
    QTest::addColumn<int>("resultados"); // ODBC: the groups batch answers one result set fewer (-1) or more (+1)
    QTest::addColumn<QString>("mensagem");
    // clang-format off
    //                                   backend          results  the report holds
    QTest::newRow("table gone")          << Backend::Embedded << 0  << u"no such table"_s;
    QTest::newRow("one result too few")  << Backend::Odbc     << -1 << u"O banco de dados devolveu 5 resultados para 6 consultas; nenhum script foi gerado."_s;
    QTest::newRow("one result too many") << Backend::Odbc     << 1  << u"O banco de dados devolveu 7 resultados para 6 consultas; nenhum script foi gerado."_s;
    // clang-format on
}

void TestJanela::generatorFailureIsReported()
{
    QFETCH(Backend, banco);
    SKIP_WITHOUT_TDS_SERVER(banco);
    QFETCH(int, resultados);
    QFETCH(QString, mensagem);
    TestDatabase db(true);
    std::unique_ptr<TdsTestServer> servidor;
    if (banco == Backend::Odbc) {
        // The batches of the connection, then the request query; the next is
        // the sales' group queries.
        const int antes = TdsTestServer::BatchesOfAConnection(db.Path());
        QVERIFY(antes >= 0);
        TdsServerOptions opcoes;
        (resultados < 0 ? opcoes.shortBatch : opcoes.longBatch) = antes + 2;
        servidor = std::make_unique<TdsTestServer>(db.Path(), opcoes);
        QVERIFY2(servidor->IsRunning(), qPrintable(servidor->ErrorString()));
    }
    Janela j(servidor ? servidor->Connection() : db.Connection(), QDate(2026, 12, 12));
    if (!servidor)
        QVERIFY(db.Exec(u"DROP TABLE T008_Nfe_Solicitacoes"_s));
    Janela::Escolher(j.form.cboTipo, 0);
    QVERIFY(j.Gerar());

    // A failure is never reported as "nothing found", and the clipboard keeps
    // what it held.
    QCOMPARE(j.mensagens.size(), 1);
    const MessagePrompt::Shown& erro = j.mensagens.at(0);
    QCOMPARE(erro.icon, QMessageBox::Critical);
    QCOMPARE(erro.title, frmGeradorScript::Caption);
    QVERIFY2(erro.text.startsWith(u"Erro em tempo de execução:\n\n"_s), qPrintable(erro.text));
    QVERIFY2(erro.text.contains(mensagem), qPrintable(erro.text));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
    // The report ends the program through its main, with 1: the window
    // closes, its session with it.
    QCOMPARE(j.form.CodigoSaida(), 1);
    QVERIFY(!j.form.isVisible());
    QVERIFY(!j.form.objConexao);
}

void TestJanela::loadFailureThrows()
{
    ScopedEnvironment ambiente("DATABASE_SESSION_CONNECTION", u"sqlite:/caminho/que/nao/existe.sqlite"_s);
    frmGeradorScript form;
    QVERIFY_THROWS_EXCEPTION(ComponentError, form.Form_Load());
}

void TestJanela::busyCursorDuringGeneration_data()
{
    QTest::addColumn<bool>("comDados");
    QTest::addColumn<bool>("falha");
    //                               data     failure
    QTest::newRow("success")         << true  << false;
    QTest::newRow("nothing found")   << false << false;
    QTest::newRow("error")           << true  << true;
}

void TestJanela::busyCursorDuringGeneration()
{
    QFETCH(bool, comDados);
    QFETCH(bool, falha);
    TestDatabase db(comDados);
    Janela j(db, QDate::currentDate());
    if (falha)
        QVERIFY(db.Exec(u"DROP TABLE [Movimentações em Cartões de Crédito]"_s));

    // The window's own pointer; never one for the whole application, which
    // would cover the progress dialog too (-1).
    const auto cursorAtual = [&j] {
        if (QGuiApplication::overrideCursor())
            return -1;
        return int(j.form.cursor().shape());
    };
    QList<int> nasConsultas;
    j.form.objConexao->SetQueryListener([&](const QString&) { nasConsultas << cursorAtual(); });
    QList<int> nasMensagens;
    MessagePrompt::SetRecorder([&](const MessagePrompt::Shown& shown) {
        nasMensagens << cursorAtual();
        j.mensagens.append(shown);
    });

    Janela::Escolher(j.form.cboTipo, 0);
    QVERIFY(j.Gerar());

    QVERIFY(!nasConsultas.isEmpty());
    for (const int cursor : std::as_const(nasConsultas))
        QCOMPARE(cursor, int(Qt::WaitCursor));
    QCOMPARE(nasMensagens, QList<int>{int(Qt::ArrowCursor)});
    QCOMPARE(j.mensagens.at(0).icon, falha ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(cursorAtual(), int(Qt::ArrowCursor));
}

void TestJanela::closingClosesTheSession_data()
{
    QTest::addColumn<bool>("pelaCaixaDeFechar");
    QTest::newRow("Command2")  << false;
    QTest::newRow("close box") << true;
}

void TestJanela::closingClosesTheSession()
{
    QFETCH(bool, pelaCaixaDeFechar);
    TestDatabase db;
    Janela j(db);
    j.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&j.form));
    if (pelaCaixaDeFechar)
        QVERIFY(j.form.close());
    else
        QTest::mouseClick(j.form.Command2, Qt::LeftButton);
    QVERIFY(!j.form.isVisible());
    QVERIFY(!j.form.objConexao);
}

void TestJanela::progressDialogWhileGenerating_data()
{
    QTest::addColumn<Backend>("banco");
    QTest::addColumn<int>("pausaMs");
    QTest::addColumn<bool>("dialogo");
    //                                    backend           pause  dialog
    QTest::newRow("embedded, slow")    << Backend::Embedded << 250  << true;
    QTest::newRow("odbc, slow")        << Backend::Odbc     << 700  << true;
    QTest::newRow("embedded, quick")   << Backend::Embedded << 0    << false;
}

void TestJanela::progressDialogWhileGenerating()
{
    QFETCH(Backend, banco);
    SKIP_WITHOUT_TDS_SERVER(banco);
    QFETCH(int, pausaMs);
    QFETCH(bool, dialogo);
    TestDatabase db(true);
    const QString esperado = ScriptCentavos(db);
    BancoLento lento(banco, db, pausaMs);
    QVERIFY(lento.Pronto());
    Janela j(lento.Conexao(), QDate::currentDate());
    lento.Aplicar(*j.form.objConexao);
    if (banco == Backend::Odbc)
        j.form.objConexao->SetStatementsPerRoundTrip(1); // a round trip per sale: progress to see
    QVERIFY(j.MostrarEscolhendo(0));

    Observador observador(j.form);
    observador.Iniciar();
    QVERIFY(j.Gerar());
    observador.Parar();

    // The window's own thread was free all along.
    QVERIFY2(observador.maiorIntervalo <= 250, qPrintable(QString::number(observador.maiorIntervalo)));
    QVERIFY(!observador.botaoHabilitado);
    QVERIFY(j.form.Command1->isEnabled() && j.form.cboTipo->isEnabled());
    if (dialogo) {
        QVERIFY(observador.pinturas > 0);
        QVERIFY2(observador.dialogoAberto >= frmGeradorScript::EsperaProgresso - 100,
                 qPrintable(QString::number(observador.dialogoAberto)));
        QCOMPARE(observador.titulo, frmGeradorScript::Caption);
        QVERIFY2(observador.rotulo.startsWith(TiposCorrecao().at(0).descricao), qPrintable(observador.rotulo));
        QCOMPARE(observador.botao, u"Cancelar"_s);
        // Not modal: a window under a modal dialog never gets the close
        // request of its title bar.
        QVERIFY(!observador.modal);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(observador.valores.last() > observador.valores.first(),
                 qPrintable(QString::number(observador.valores.last())));
        QVERIFY(std::is_sorted(observador.valores.cbegin(), observador.valores.cend()));
    } else {
        QCOMPARE(observador.dialogoAberto, -1);
    }
    // Gone before the message box, and the message the same as ever.
    QVERIFY(!j.form.findChild<QProgressDialog*>());
    QCOMPARE(j.mensagens.size(), 1);
    QVERIFY(j.mensagens.at(0).text.startsWith(Sucesso));
    GS_COMPARE_TEXT(j.form.strScript, esperado);
    QCOMPARE(QGuiApplication::clipboard()->text(), esperado);
}

void TestJanela::cancelMidBatch_data()
{
    QTest::addColumn<Backend>("banco");
    QTest::addColumn<bool>("escape");
    //                                backend           Escape (or the button)
    QTest::newRow("embedded, button") << Backend::Embedded << false;
    QTest::newRow("embedded, Escape") << Backend::Embedded << true;
    QTest::newRow("odbc, button")     << Backend::Odbc     << false;
    QTest::newRow("odbc, Escape")     << Backend::Odbc     << true;
}

void TestJanela::cancelMidBatch()
{
    QFETCH(Backend, banco);
    SKIP_WITHOUT_TDS_SERVER(banco);
    QFETCH(bool, escape);
    TestDatabase db(true);
    const QString esperado = ScriptCentavos(db);
    // Over ODBC the group queries of all the sales go in one batch, which the
    // server holds for 1.5 s: the cancel comes while it is on its way.
    BancoLento lento(banco, db, banco == Backend::Odbc ? 1500 : 250);
    QVERIFY(lento.Pronto());
    Janela j(lento.Conexao(), QDate::currentDate());
    lento.Aplicar(*j.form.objConexao);
    QVERIFY(j.MostrarEscolhendo(0));

    DatabaseSession& sessao = *j.form.objConexao;
    const qint64 antes = sessao.QueriesAnswered();
    Observador observador(j.form);
    ContadorDeMostras mostras;
    qint64 cancelado = -1;
    qint64 respondida = -1; // when the first query had answered
    observador.acao = [&](QProgressDialog* dialogo) {
        const qint64 respondidas = sessao.QueriesAnswered() - antes;
        if (respondidas >= 1 && respondida < 0)
            respondida = observador.Agora();
        // Embedded: some sales into the one-by-one queries. ODBC: 300 ms into
        // the wait for the batch that goes out after the first answer.
        const bool aCaminho = banco == Backend::Odbc ? respondida >= 0 && observador.Agora() - respondida >= 300
                                                   : respondidas >= 3;
        if (!dialogo || cancelado >= 0 || !aCaminho)
            return;
        cancelado = observador.Agora();
        dialogo->installEventFilter(&mostras);
        if (escape)
            QTest::keyClick(dialogo, Qt::Key_Escape);
        else
            QTest::mouseClick(dialogo->findChild<QPushButton*>(), Qt::LeftButton);
    };
    observador.Iniciar();
    QVERIFY(j.Gerar());
    const qint64 fim = observador.Agora();
    observador.Parar();

    QVERIFY(cancelado >= 0);
    // Stopped then, not when the batch or the rest would have ended.
    QVERIFY2(fim - cancelado < 1000, qPrintable(QString::number(fim - cancelado)));
    // Hidden once: never shown again after the press.
    QCOMPARE(mostras.mostras, 0);
    QVERIFY(!j.form.findChild<QProgressDialog*>());
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).icon, QMessageBox::Information);
    QCOMPARE(j.mensagens.at(0).title, u"ATENÇÃO"_s);
    QCOMPARE(j.mensagens.at(0).text, Cancelada);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
    QVERIFY(j.form.strScript.isEmpty());

    // The same session, undisturbed this time, gives the whole script.
    sessao.SetQueryListener({});
    QVERIFY(j.Gerar());
    QCOMPARE(j.mensagens.size(), 2);
    QVERIFY(j.mensagens.at(1).text.startsWith(Sucesso));
    GS_COMPARE_TEXT(j.form.strScript, esperado);
    QCOMPARE(QGuiApplication::clipboard()->text(), esperado);
}

void TestJanela::closingDuringGeneration_data()
{
    QTest::addColumn<Backend>("banco");
    QTest::addColumn<bool>("comDialogo");
    //                                        backend           dialog open
    QTest::newRow("embedded, Fechar at once") << Backend::Embedded << false;
    QTest::newRow("embedded, dialog open")    << Backend::Embedded << true;
    QTest::newRow("odbc, Fechar at once")     << Backend::Odbc     << false;
    QTest::newRow("odbc, dialog open")        << Backend::Odbc     << true;
}

void TestJanela::closingDuringGeneration()
{
    QFETCH(Backend, banco);
    SKIP_WITHOUT_TDS_SERVER(banco);
    QFETCH(bool, comDialogo);
    TestDatabase db(true);
    BancoLento lento(banco, db, banco == Backend::Odbc ? 1500 : 250);
    QVERIFY(lento.Pronto());
    Janela j(lento.Conexao(), QDate::currentDate());
    lento.Aplicar(*j.form.objConexao);
    QVERIFY(j.MostrarEscolhendo(0));
    QSignalSpy descarregada(&j.form, &frmGeradorScript::Descarregada);

    Observador observador(j.form);
    bool fechado = false;
    qint64 fechadoEm = -1;
    bool modalAoFechar = true;
    observador.acao = [&](QProgressDialog* dialogo) {
        if (fechado || (comDialogo && !dialogo) || observador.Agora() < 200)
            return;
        fechado = true;
        fechadoEm = observador.Agora();
        // "Fechar" is at hand until the dialog opens; then only the session's
        // end closes the window. No modal dialog: a window manager's close
        // request reaches a window only when none blocks it.
        modalAoFechar = QApplication::activeModalWidget() != nullptr;
        if (comDialogo)
            j.form.close();
        else
            QTest::mouseClick(j.form.Command2, Qt::LeftButton);
    };
    observador.Iniciar();
    QVERIFY(j.Gerar());
    observador.Parar();

    QVERIFY(fechado);
    QVERIFY(!modalAoFechar);
    // Closed as "Fechar" closes: the session closed, the program told to end
    // (with 0: no error report), nothing shown, the clipboard untouched;
    // within 2 s of the request.
    QCOMPARE(descarregada.size(), 1);
    QCOMPARE(j.form.CodigoSaida(), 0);
    QVERIFY2(observador.Agora() - fechadoEm <= 2000, qPrintable(QString::number(observador.Agora() - fechadoEm)));
    QVERIFY(!j.form.isVisible());
    QVERIFY(!j.form.objConexao);
    QVERIFY(j.mensagens.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
    QVERIFY(j.form.strScript.isEmpty());
}

// The longest description, the duplicated notes', wrapped in a dialog no
// wider than the window is, under the normal pointer; the window keeps the
// busy one.
void TestJanela::progressDialogFitsItsText()
{
    TestDatabase db(true);
    // Each statement 1.5 s: the dialog opens during the first.
    BancoLento lento(Backend::Embedded, db, 1500);
    Janela j(lento.Conexao(), QDate::currentDate());
    lento.Aplicar(*j.form.objConexao);
    QVERIFY(j.MostrarEscolhendo(2));
    Janela::Escolher(j.form.cboPeriodo, 0);

    Observador observador(j.form);
    QSize tamanho;
    bool quebra = false;
    int cursorDialogo = -1;
    int cursorJanela = -1;
    observador.acao = [&](QProgressDialog* dialogo) {
        if (!dialogo || tamanho.isValid())
            return;
        tamanho = dialogo->size();
        const QLabel* rotulo = dialogo->findChild<QLabel*>();
        quebra = rotulo && rotulo->wordWrap() && rotulo->height() >= rotulo->heightForWidth(rotulo->width());
        cursorDialogo = int(dialogo->cursor().shape());
        cursorJanela = int(j.form.cursor().shape());
        QTest::keyClick(dialogo, Qt::Key_Escape);
    };
    observador.Iniciar();
    QVERIFY(j.Gerar());
    observador.Parar();

    QVERIFY(tamanho.isValid());
    QVERIFY2(tamanho.width() <= 480, qPrintable(QString::number(tamanho.width())));
    QVERIFY(quebra);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(cursorDialogo, int(Qt::ArrowCursor));
    QCOMPARE(cursorJanela, int(Qt::WaitCursor));
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).text, Cancelada);
}

// A server that never answers the login: within a second the user sees that
// the tool connects, and to which server; Cancelar gives it up, and the
// program then ends as "Fechar" ends it (main returns 0 on CancelledError).
void TestJanela::connectingIsShown()
{
    SKIP_WITHOUT_TDS_SERVER(Backend::Odbc);
    TestDatabase db(true);
    TdsTestServer servidor(db.Path(), TdsServerOptions{.silentLogin = true});
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    ScopedEnvironment ambiente("DATABASE_SESSION_CONNECTION", servidor.Connection());
    QElapsedTimer relogio;
    qint64 visto = -1;
    QString texto;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<QProgressDialog*>(janela);
            if (!dialogo || !dialogo->isVisible() || dialogo->objectName() != u"Conectando"_s)
                continue;
            if (visto < 0) {
                visto = relogio.elapsed();
                texto = dialogo->labelText();
            }
            // Seen for a moment, then given up.
            if (relogio.elapsed() - visto >= 200)
                QTest::mouseClick(dialogo->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    frmGeradorScript form;
    relogio.start();
    vigia.start();
    QVERIFY_THROWS_EXCEPTION(CancelledError, form.Form_Load());
    const qint64 fim = relogio.elapsed();
    vigia.stop();
    QVERIFY2(visto >= 0 && visto <= 1000, qPrintable(QString::number(visto)));
    QVERIFY2(texto.contains(u"127.0.0.1"_s), qPrintable(texto));
    QVERIFY2(!texto.contains(u"Teste#123"_s), qPrintable(texto));
    QVERIFY2(fim - visto < 2000, qPrintable(QString::number(fim - visto)));
    QVERIFY(!form.objConexao || !form.objConexao->IsOpen());
}

// Over a server that sends each result set of a batch as it is ready, the
// dialog's count moves with them, not once per batch: 2,000 sales, whose
// group queries travel in one batch.
void TestJanela::progressMovesWithEachResultSet()
{
    SKIP_WITHOUT_TDS_SERVER(Backend::Odbc);
    TestDatabase db;
    QVERIFY(db.Exec(Volume(2000)));
    const QString esperado = ScriptCentavos(db);
    TdsTestServer servidor(db.Path(), TdsServerOptions{.resultDelayMs = 2});
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    Janela j(servidor.Connection(), QDate::currentDate());
    QVERIFY(j.MostrarEscolhendo(0));
    Observador observador(j.form);
    observador.Iniciar();
    QVERIFY(j.Gerar());
    observador.Parar();

    // The batches the generation sent: the request query, the 2,000 group
    // queries, the movement queries.
    const QStringList lotes = servidor.Batches();
    QVERIFY(std::any_of(lotes.cbegin(), lotes.cend(),
                        [](const QString& lote) { return lote.count(u"\n;\n"_s) + 1 >= 2000; }));
    QList<int> valores = observador.valores;
    valores.erase(std::unique(valores.begin(), valores.end()), valores.end());
    QVERIFY2(valores.size() >= 10, qPrintable(QString::number(valores.size())));
    QVERIFY(std::is_sorted(valores.cbegin(), valores.cend()));
    GS_COMPARE_TEXT(j.form.strScript, esperado);
}

// A server that never answers the query, nor the cancel: the message comes
// within a second of the key press all the same.
void TestJanela::cancelOnASilentServerWithinASecond()
{
    SKIP_WITHOUT_TDS_SERVER(Backend::Odbc);
    TestDatabase db(true);
    const int conexao = TdsTestServer::BatchesOfAConnection(db.Path());
    QVERIFY(conexao >= 0);
    TdsServerOptions opcoes;
    opcoes.silentAfter = conexao + 1;
    TdsTestServer servidor(db.Path(), opcoes);
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    Janela j(servidor.Connection(), QDate::currentDate());
    QVERIFY(j.MostrarEscolhendo(0));

    Observador observador(j.form);
    qint64 pressionado = -1;
    qint64 mensagem = -1;
    MessagePrompt::SetRecorder([&](const MessagePrompt::Shown& shown) {
        mensagem = observador.Agora();
        j.mensagens.append(shown);
    });
    observador.acao = [&](QProgressDialog* dialogo) {
        if (!dialogo || pressionado >= 0)
            return;
        pressionado = observador.Agora();
        QTest::keyClick(dialogo, Qt::Key_Escape);
    };
    observador.Iniciar();
    QVERIFY(j.Gerar());
    observador.Parar();

    QVERIFY(pressionado >= 0);
    QCOMPARE(j.mensagens.size(), 1);
    QCOMPARE(j.mensagens.at(0).text, Cancelada);
    qInfo("press to message: %lld ms", mensagem - pressionado);
    QVERIFY2(mensagem - pressionado <= 1000, qPrintable(QString::number(mensagem - pressionado)));
}

QTEST_MAIN(TestJanela)
#include "tst_janela.moc"
