#include "ComponentError.h"
#include "MessagePrompt.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"
#include "frmGeradorScript.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Sucesso = u"Script gerado para AREA DE TRANFERÊNCIA!\r\n"
                        u"Executar o SCRIPT em um BACKUP e checar a devida correção, para após aplicar no BANCO "
                        u"ORIGINAL!\r\n"
                        u"   ***["_s;
const QString NadaEncontrado = u"Não foi encontrado nenhuma inconsistencia na seleção de correção."_s;

// A window loaded on a test database, with its message boxes recorded.
struct Janela {
    explicit Janela(TestDatabase& db, QDate hoje = QDate(2026, 12, 12))
        : ambiente("DATABASE_SESSION_CONNECTION", db.Connection())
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

    ScopedEnvironment ambiente;
    QList<MessagePrompt::Shown> mensagens;
    frmGeradorScript form;
};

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
    void generatorFailureIsReported();
    void loadFailureThrows();
    void busyCursorDuringGeneration_data();
    void busyCursorDuringGeneration();
    void closingClosesTheSession_data();
    void closingClosesTheSession();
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
    if (onde == u"file"_s) {
        const QString pasta = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QDir().mkpath(pasta));
        QFile ini(QDir(pasta).filePath(u"database-session.ini"_s));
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
    //                              loaded on            months, newest first
    QTest::newRow("15 January") << QDate(2027, 1, 15)
                                << QStringList{u"01/2027"_s, u"12/2026"_s, u"11/2026"_s, u"10/2026"_s,
                                               u"09/2026"_s, u"08/2026"_s, u"07/2026"_s};
    QTest::newRow("31 March")   << QDate(2027, 3, 31)
                                << QStringList{u"03/2027"_s, u"02/2027"_s, u"01/2027"_s, u"12/2026"_s,
                                               u"11/2026"_s, u"10/2026"_s, u"09/2026"_s};
}

void TestJanela::monthList()
{
    QFETCH(QDate, hoje);
    QFETCH(QStringList, meses);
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
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);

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
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);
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
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);
    const QString primeiro = j.form.strScript;
    QVERIFY(primeiro.startsWith(u"UPDATE "_s));

    Janela::Escolher(j.form.cboTipo, 1);
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);
    QVERIFY(j.form.strScript.startsWith(u"INSERT INTO "_s));
    QVERIFY(!j.form.strScript.contains(u"UPDATE "_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), j.form.strScript);
    QCOMPARE(j.mensagens.size(), 2);
}

void TestJanela::generatorFailureIsReported()
{
    TestDatabase db(true);
    Janela j(db);
    QVERIFY(db.Exec(u"DROP TABLE T008_Nfe_Solicitacoes"_s));
    Janela::Escolher(j.form.cboTipo, 0);
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);

    // A failure is never reported as "nothing found", and the clipboard keeps
    // what it held.
    QCOMPARE(j.mensagens.size(), 1);
    const MessagePrompt::Shown& erro = j.mensagens.at(0);
    QCOMPARE(erro.icon, QMessageBox::Critical);
    QCOMPARE(erro.title, frmGeradorScript::Caption);
    QVERIFY2(erro.text.startsWith(u"Erro em tempo de execução:\n\n"_s), qPrintable(erro.text));
    QVERIFY2(erro.text.contains(u"no such table"_s), qPrintable(erro.text));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"texto anterior"_s);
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

    const auto cursorAtual = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    };
    QList<int> nasConsultas;
    j.form.objConexao->SetQueryListener([&](const QString&) { nasConsultas << cursorAtual(); });
    QList<int> nasMensagens;
    MessagePrompt::SetRecorder([&](const MessagePrompt::Shown& shown) {
        nasMensagens << cursorAtual();
        j.mensagens.append(shown);
    });

    Janela::Escolher(j.form.cboTipo, 0);
    QTest::mouseClick(j.form.Command1, Qt::LeftButton);

    QVERIFY(!nasConsultas.isEmpty());
    for (const int cursor : std::as_const(nasConsultas))
        QCOMPARE(cursor, int(Qt::WaitCursor));
    QCOMPARE(nasMensagens, QList<int>{-1});
    QCOMPARE(j.mensagens.at(0).icon, falha ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(cursorAtual(), -1);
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

QTEST_MAIN(TestJanela)
#include "tst_janela.moc"
