// Database faults at the library level: the database turning unreadable in the
// middle of a generation, a column the result does not have, a server that is
// not there. A failure must throw ComponentError with the database's own
// text; finding nothing must return empty text and never throw.

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "GerarScriptCentavos.h"
#include "GerarScriptDuplicidadeNF.h"
#include "GerarScriptFaltaRegistroCartoes.h"
#include "Periodo.h"
#include "TestDatabase.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

enum Gerador { Centavos, DuplicidadeNF, FaltaRegistroCartoes };

QString Gerar(int gerador, DatabaseSession& sessao)
{
    switch (gerador) {
    case Centavos:
        return GerarScriptCentavos(sessao);
    case DuplicidadeNF:
        return GerarScriptDuplicidadeNF(sessao, [](QString& primeiroDia, QString& ultimoDia) {
            Periodo::ObterIntervaloPeriodo(u"03/2026"_s, primeiroDia, ultimoDia);
        });
    default:
        return GerarScriptFaltaRegistroCartoes(sessao);
    }
}

// Rows that give each generator work for more than one query.
QString ComTrabalho(int gerador)
{
    switch (gerador) {
    case Centavos:
        return u"INSERT INTO NotasFiscais_Movimentos (Codigo, ValorTotalDaNota) VALUES (1, 30);"
               "INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (1, 0);"
               "INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (1, 7);"
               "INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor) "
               "VALUES (7, 'Cartão', 30);"
               "INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor) "
               "VALUES (71, 7, 0), (72, 7, 0), (73, 7, 0);"_s;
    case DuplicidadeNF:
        return u"INSERT INTO Empresa (IDEmpresa, Nome) VALUES (1, 'Loja');"
               "INSERT INTO [Modelo - Notas Fiscais] (Código, Modelo, Serie) VALUES (1, '55', '1');"
               "INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento) "
               "VALUES (10, 1, 500, '2026-03-05T09:00:00'), (11, 1, 500, '2026-03-06T09:00:00'),"
               "(20, 1, 600, '2026-03-07T09:00:00'), (21, 1, 600, '2026-03-08T09:00:00');"
               "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) "
               "VALUES (1, 10, 'x'), (2, 20, 'y');"_s;
    default:
        return u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (1, 0), (2, 0);"
               "INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (1, 100), (2, 200);"
               "INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDCaixa, IDVenda, T011_DataHoraMovimento, "
               "T011_FormaDePagto, T011_Historico, T011_Valor) VALUES "
               "(3, 100, '2026-03-05T14:30:00', 'Cartão', 'VISA', 10), "
               "(3, 200, '2026-03-06T14:30:00', 'Cartão', 'ELO', 20);"
               "INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA', '1.1'), (2, 'ELO', '1.2');"_s;
    }
}

// What is done to the database file just before the given query runs.
enum class Falha { Cabecalho, Truncado, Bloqueado };

// Holds an exclusive lock on the database from another connection.
class Bloqueio
{
public:
    ~Bloqueio() { Soltar(); }
    QString Tomar(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        return QString();
    }
    void Soltar()
    {
        if (m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Falha)

class TstFalhas : public QObject
{
    Q_OBJECT

private slots:
    void nothingFoundIsEmptyText_data();
    void nothingFoundIsEmptyText();
    void unreadableMidGenerationThrows_data();
    void unreadableMidGenerationThrows();
    void fileRemovedMidGenerationStillGivesTheWholeScript();
    void unknownColumnThrows_data();
    void unknownColumnThrows();
    void closedOdbcPortFailsAtOpen();
};

void TstFalhas::nothingFoundIsEmptyText_data()
{
    QTest::addColumn<int>("gerador");
    QTest::newRow("cents") << int(Centavos);
    QTest::newRow("duplicated notes") << int(DuplicidadeNF);
    QTest::newRow("missing card movements") << int(FaltaRegistroCartoes);
}

void TstFalhas::nothingFoundIsEmptyText()
{
    QFETCH(int, gerador);
    TestDatabase db;
    QString script = u"not run"_s;
    try {
        script = Gerar(gerador, db.Session());
    } catch (const ComponentError& erro) {
        QFAIL(qPrintable(u"an empty database is not a failure: "_s + erro.Message()));
    }
    QCOMPARE(script, QString());
    QVERIFY(!db.Queries().isEmpty());
}

void TstFalhas::unreadableMidGenerationThrows_data()
{
    QTest::addColumn<int>("gerador");
    QTest::addColumn<Falha>("falha");
    QTest::addColumn<int>("consulta"); // the query the fault comes before, from 1
    QTest::addColumn<QString>("texto"); // SQLite's own words, expected in the message

    const QString naoBanco = u"file is not a database"_s;
    const QString semTabela = u"no such table"_s;
    // clang-format off
    // name                                   generator                   fault               query  SQLite's text
    QTest::newRow("cents, header at 1")       << int(Centavos)             << Falha::Cabecalho  << 1 << naoBanco;
    QTest::newRow("cents, header at 2")       << int(Centavos)             << Falha::Cabecalho  << 2 << naoBanco;
    QTest::newRow("cents, truncated at 3")    << int(Centavos)             << Falha::Truncado   << 3 << semTabela;
    QTest::newRow("notes, header at 1")       << int(DuplicidadeNF)        << Falha::Cabecalho  << 1 << naoBanco;
    QTest::newRow("notes, header at 2")       << int(DuplicidadeNF)        << Falha::Cabecalho  << 2 << naoBanco;
    QTest::newRow("notes, truncated at 3")    << int(DuplicidadeNF)        << Falha::Truncado   << 3 << semTabela;
    QTest::newRow("cards, header at 1")       << int(FaltaRegistroCartoes) << Falha::Cabecalho  << 1 << naoBanco;
    QTest::newRow("cards, header at 2")       << int(FaltaRegistroCartoes) << Falha::Cabecalho  << 2 << naoBanco;
    QTest::newRow("cards, truncated at 3")    << int(FaltaRegistroCartoes) << Falha::Truncado   << 3 << semTabela;
    // Waits out the session's busy timeout once.
    QTest::newRow("cards, locked at 2")       << int(FaltaRegistroCartoes) << Falha::Bloqueado  << 2 << u"database is locked"_s;
    // clang-format on
}

void TstFalhas::unreadableMidGenerationThrows()
{
    QFETCH(int, gerador);
    QFETCH(Falha, falha);
    QFETCH(int, consulta);
    QFETCH(QString, texto);

    TestDatabase db;
    QVERIFY(db.Exec(ComTrabalho(gerador)));
    // The same rows read whole give a script: the fault is what takes it away.
    QString inteiro;
    GS_TRY(inteiro = Gerar(gerador, db.Session()));
    QVERIFY(!inteiro.isEmpty());

    Bloqueio bloqueio;
    QString erroFalha;
    int consultas = 0;
    db.Session().SetQueryListener([&](const QString&) {
        if (++consultas != consulta)
            return;
        QFile arquivo(db.Path());
        switch (falha) {
        case Falha::Cabecalho:
            if (!arquivo.open(QIODevice::ReadWrite) || arquivo.write(QByteArray(100, '\xA5')) != 100)
                erroFalha = arquivo.errorString();
            break;
        case Falha::Truncado:
            if (!arquivo.resize(0))
                erroFalha = arquivo.errorString();
            break;
        case Falha::Bloqueado:
            erroFalha = bloqueio.Tomar(db.Path());
            break;
        }
    });

    QString script = u"not run"_s;
    QString mensagem;
    try {
        script = Gerar(gerador, db.Session());
    } catch (const ComponentError& erro) {
        mensagem = erro.Message();
    }
    bloqueio.Soltar();
    QVERIFY2(erroFalha.isEmpty(), qPrintable(erroFalha));
    QVERIFY2(consultas >= consulta, "the fault never came");
    QVERIFY2(!mensagem.isEmpty(), qPrintable(u"no failure; the script was: "_s + script));
    QVERIFY2(mensagem.contains(texto), qPrintable(mensagem));
    QCOMPARE(consultas, consulta); // nothing more was asked once it failed
}

void TstFalhas::fileRemovedMidGenerationStillGivesTheWholeScript()
{
    // On Linux a removed file stays readable through the open connection, so
    // the run either fails or completes from the same data: never a part.
    // Windows refuses to remove a file that a program holds open: the run
    // completes, whole.
    TestDatabase db;
    QVERIFY(db.Exec(ComTrabalho(Centavos)));
    QString inteiro;
    GS_TRY(inteiro = GerarScriptCentavos(db.Session()));
    QCOMPARE(ScriptLines(inteiro).size(), 3);

    int consultas = 0;
    bool removido = false;
    db.Session().SetQueryListener([&](const QString&) {
        if (++consultas == 2)
            removido = QFile::remove(db.Path());
    });
#ifdef Q_OS_WIN
    const bool removivel = false;
#else
    const bool removivel = true;
#endif
    try {
        const QString script = GerarScriptCentavos(db.Session());
        QCOMPARE(removido, removivel);
        GS_COMPARE_TEXT(script, inteiro);
    } catch (const ComponentError& erro) {
        QVERIFY(removido);
        QVERIFY2(!erro.Message().isEmpty(), "a failure without a message");
    }
}

void TstFalhas::unknownColumnThrows_data()
{
    QTest::addColumn<QString>("sql");
    // clang-format off
    // name              query
    QTest::newRow("on a row")      << u"SELECT 7 AS Codigo, 'x' AS Nome"_s;
    QTest::newRow("no rows")       << u"SELECT 7 AS Codigo, 'x' AS Nome WHERE 0"_s;
    // clang-format on
}

void TstFalhas::unknownColumnThrows()
{
    QFETCH(QString, sql);
    TestDatabase db;
    std::unique_ptr<Recordset> rs;
    GS_TRY(rs = RunQuery(db.Session(), sql));
    QCOMPARE(rs->ColumnIndex(u"Código"_s), -1);
    QString mensagem;
    try {
        (*rs)(u"Código"_s);
    } catch (const ComponentError& erro) {
        mensagem = erro.Message();
    }
    QVERIFY2(mensagem.contains(u"Código"_s), qPrintable(u"message: "_s + mensagem));
}

void TstFalhas::closedOdbcPortFailsAtOpen()
{
    // Nothing listens on port 1; FreeTDS is refused at once.
    const QString senha = u"S3gr3d0-Forte"_s;
    QString conexao
        = u"odbc:Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=sa;PWD=%1;TDS_Version=7.4;LoginTimeout=5"_s.arg(
            senha);
    DatabaseSession sessao;
    QString mensagem;
    try {
        OpenSession(sessao, conexao);
    } catch (const ComponentError& erro) {
        mensagem = erro.Message();
    }
    qInfo().noquote() << mensagem;
    QVERIFY2(!mensagem.isEmpty(), "Open succeeded on a closed port");
    QVERIFY(!sessao.IsOpen());
    QVERIFY2(mensagem.contains(u"127.0.0.1"_s), qPrintable(mensagem));
    QVERIFY2(!mensagem.contains(senha), qPrintable(mensagem));
}

QTEST_GUILESS_MAIN(TstFalhas)
#include "tst_falhas.moc"
