// The generators through the real SQL Server driver stack (unixODBC,
// FreeTDS, TDS 7.4) against the TDS test server, compared with the embedded
// session on the same file: the same scripts byte for byte, the queries sent
// as written and in batches, values at the edges of their types, and every
// fault ending in the server's own message with no script.

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "HostilData.h"
#include "Periodo.h"
#include "SqlFormatUtility.h"
#include "SqlServerValues.h"
#include "TdsTestServer.h"
#include "TestDatabase.h"
#include "TiposCorrecao.h"

#include <QDate>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString Senha = TdsServerOptions().password;

// The kind's script; a month kind works on `mes`.
QString Gerar(const TipoCorrecao& tipo, DatabaseSession& sessao, const QString& mes = u"03/2026"_s)
{
    return tipo.gerar(
        sessao, [&mes](QString& primeiroDia, QString& ultimoDia) { Periodo::ObterIntervaloPeriodo(mes, primeiroDia, ultimoDia); },
        nullptr);
}

// The statements of the batches the server received, as the session joined them.
QStringList Instrucoes(const QStringList& lotes)
{
    QStringList instrucoes;
    for (const QString& lote : lotes)
        instrucoes << lote.split(u"\n;\n"_s);
    return instrucoes;
}

// The cents script's line for one movement.
QString Centavo(const QString& valor, int codigo, int venda)
{
    return u"UPDATE [Movimentações em Cartões de Crédito] SET Valor = '%1' WHERE (Código = '%2') AND "
           u"(Código_Venda = '%3') \r\n"_s.arg(valor).arg(codigo).arg(venda);
}

// The missing-records script's line for one payment.
QString Insercao(int cartao, int venda, const QString& data, const QString& vencimento, const QString& plano,
                 const QString& valor)
{
    return u"INSERT INTO [Movimentações em Cartões de Crédito] ([Cartão],[Código_Venda],[Data_Compensado],"
           u"[Data_Factory],[Data_Movimento],[Data_Vencimento],[Dias_Factory],[Factory],[Número_Cupom_Fiscal],"
           u"[Plano_Conta],[Origem],[Remessa],[Valor],[Valor_Juros_Factory],[Valor_Líquido_Factory],[IsSelecionar],"
           u"[Conta_Corrente],[Plano_Conta_Juros],[T006_ID],[Placa],[KM],[Motorista],[Media],[Carro],[Peso],"
           u"[IsParcela],[IDGestao],[CodigoNSU],[CodigoAUT],[NumParcela],[IDFuncionario],[IsPDVChecked],"
           u"[TaxaAplicada],[TaxaAdiantamento],[DataConciliacao],[IDCaixa]) VALUES(%1,%2,NULL,NULL,'%3','%4',NULL,"
           u"NULL,'0','%5','VENDA','0','%6','0','0','0',NULL,NULL,NULL,NULL,'0',NULL,'0',NULL,NULL,'0',NULL,'0','0',"
           u"'1','','0','0','0',NULL,3) \r\n"_s.arg(cartao)
        .arg(venda)
        .arg(data, vencimento, QString(plano).replace(u"'"_s, u"''"_s), valor);
}

// A card payment of a fiscal-note sale, for the missing-records script.
QString Pagamento(int venda, const QString& data, const QString& historico, const QString& valor)
{
    return uR"(
INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (%1, 0);
INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (%1, %1);
INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDCaixa, IDVenda, T011_DataHoraMovimento, T011_FormaDePagto,
    T011_Historico, T011_Valor) VALUES (3, %1, '%2', 'Cartão', '%3', %4);
)"_s.arg(venda)
        .arg(data, QString(historico).replace(u"'"_s, u"''"_s), valor);
}

} // namespace

enum class Dados { Demo, HostilCentavos, HostilDuplicidade, HostilCartoes };
Q_DECLARE_METATYPE(Dados)

class TstSqlServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameScriptsAsSqlite_data();
    void sameScriptsAsSqlite();
    void queriesTravelAsWrittenInBatches_data();
    void queriesTravelAsWrittenInBatches();
    void faultEndsInServerMessage_data();
    void faultEndsInServerMessage();
    void textArrivesWhole();
    void blankPaddedCharReadsAsTheGeneratorExpects();
    void typeEdgesAsSqlite_data();
    void typeEdgesAsSqlite();
    void moneyAtItsLimits();
    void realValuesExact();
    void datesKeepTheirTicks_data();
    void datesKeepTheirTicks();
    void cancelStopsTheRunningCall_data();
    void cancelStopsTheRunningCall();

private:
    qsizetype m_lotesDaConexao = 0; // batches the driver sends on its own at connect time
};

void TstSqlServer::initTestCase()
{
    TestDatabase db;
    m_lotesDaConexao = TdsTestServer::BatchesOfAConnection(db.Path());
    QVERIFY(m_lotesDaConexao >= 0);
}

void TstSqlServer::sameScriptsAsSqlite_data()
{
    QTest::addColumn<Dados>("dados");
    QTest::addColumn<QStringList>("meses"); // for the month kind
    QTest::addColumn<int>("tipo"); // the kind the data must give a script for; -1: every kind
    const QDate hoje = QDate::currentDate();
    const QStringList mesesDemo = Periodo::MesesDoPeriodo(hoje).mid(0, 2);
    // clang-format off
    //                                   data                         months                   kind
    QTest::newRow("demo")             << Dados::Demo              << mesesDemo             << -1;
    QTest::newRow("hostile cents")    << Dados::HostilCentavos    << QStringList{u"03/2026"_s} << 0;
    QTest::newRow("hostile notes")    << Dados::HostilDuplicidade << QStringList{u"03/2026"_s} << 2;
    QTest::newRow("hostile cards")    << Dados::HostilCartoes     << QStringList{u"03/2026"_s} << 1;
    // clang-format on
}

void TstSqlServer::sameScriptsAsSqlite()
{
    QFETCH(Dados, dados);
    QFETCH(QStringList, meses);
    QFETCH(int, tipo);

    TestDatabase db(dados == Dados::Demo);
    QString erro;
    switch (dados) {
    case Dados::Demo:
        break;
    case Dados::HostilCentavos: {
        QList<HostilData::VendaCentavos> vendas;
        erro = HostilData::Centavos(db.Path(), vendas);
        break;
    }
    case Dados::HostilDuplicidade: {
        HostilData::RetornosDuplicidade retornos;
        erro = HostilData::DuplicidadeNF(db.Path(), retornos);
        break;
    }
    case Dados::HostilCartoes: {
        QList<HostilData::PagamentoCartao> pagamentos;
        QHash<qint64, QVariant> planos;
        erro = HostilData::FaltaRegistroCartoes(db.Path(), pagamentos, planos);
        break;
    }
    }
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    // A server's columns hold only values of their types.
    erro = ToSqlServerValues(db.Path());
    QVERIFY2(erro.isEmpty(), qPrintable(erro));

    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    for (qsizetype t = 0; t < TiposCorrecao().size(); ++t) {
        const TipoCorrecao& tipoCorrecao = TiposCorrecao().at(t);
        for (const QString& mes : tipoCorrecao.precisaPeriodo ? meses : QStringList{QString()}) {
            QString esperado;
            GS_TRY(esperado = Gerar(tipoCorrecao, db.Session(), mes));
            QString script;
            GS_TRY(script = Gerar(tipoCorrecao, odbc, mes));
            GS_COMPARE_TEXT(script, esperado);
            if (tipo < 0 || tipo == t)
                QVERIFY2(!script.isEmpty(), qPrintable(tipoCorrecao.item + u' ' + mes));
        }
    }
}

void TstSqlServer::queriesTravelAsWrittenInBatches_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QStringList>("marcas"); // dialect the server must see as written
    QTest::addColumn<bool>("emLotes"); // fewer round trips than queries

    const QString nolock = u" WITH (NOLOCK) "_s;
    // clang-format off
    //                             kind  dialect                                                             batched
    QTest::newRow("cents")      << 0 << QStringList{nolock, u"dbo.T011_"_s}                                    << true;
    QTest::newRow("card rows")  << 1 << QStringList{nolock, u"SELECT TOP(1) mv.Funcionário"_s,
                                                   u"Collate SQL_Latin1_General_CP1253_CI_AI"_s}            << true;
    QTest::newRow("notes")      << 2 << QStringList{nolock, u"dbo.BinaryDecompress("_s}                         << true;
    // clang-format on
}

void TstSqlServer::queriesTravelAsWrittenInBatches()
{
    QFETCH(int, tipo);
    QFETCH(QStringList, marcas);
    QFETCH(bool, emLotes);

    TestDatabase db;
    QVERIFY(db.Exec(Volume(450)));
    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    const TipoCorrecao& tipoCorrecao = TiposCorrecao().at(tipo);
    QString esperado;
    GS_TRY(esperado = Gerar(tipoCorrecao, db.Session()));
    QString script;
    GS_TRY(script = Gerar(tipoCorrecao, odbc));
    GS_COMPARE_TEXT(script, esperado);
    QVERIFY(ScriptLines(script).size() > 200);

    const QStringList lotes = servidor.Batches().mid(m_lotesDaConexao);
    QStringList recebidas = Instrucoes(lotes);
    QStringList enviadas = db.Queries();
    std::sort(recebidas.begin(), recebidas.end());
    std::sort(enviadas.begin(), enviadas.end());
    QCOMPARE(recebidas, enviadas);

    if (emLotes)
        QVERIFY2(lotes.size() < enviadas.size() / 10, qPrintable(u"%1 lotes"_s.arg(lotes.size())));
    for (const QString& lote : lotes)
        QVERIFY(lote.split(u"\n;\n"_s).size() <= DatabaseSession::BatchSize);
    const QString tudo = lotes.join(u'\n');
    for (const QString& marca : marcas)
        QVERIFY2(tudo.contains(marca), qPrintable(marca));
}

void TstSqlServer::faultEndsInServerMessage_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("preparo"); // fixture statements after the rows
    QTest::addColumn<int>("derrubar"); // the generation's batch the server drops, from 1; 0: none
    QTest::addColumn<int>("resultados"); // instead, that batch answers one result set fewer (-1) or more (+1)
    QTest::addColumn<int>("apagarNa"); // drop a table before this query, from 1; 0: never
    QTest::addColumn<QString>("conexao"); // replaces the connection; empty: the server's
    QTest::addColumn<QString>("mensagem"); // part of the message

    const QString portaFechada = u"odbc:Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;PWD=%1;TDS_Version=7.4;"
                                 u"LoginTimeout=5"_s.arg(Senha);
    // Sale 5004's amount is text, which money cannot take: its group query,
    // the 67th of the first batch in the join's order, fails on the server.
    // The first batch holds the group queries of the 450 sales, or as many as
    // travel together.
    const QString loteDeVendas = QString::number(qMin<qsizetype>(450, DatabaseSession::BatchSize));
    const QString valorTexto
        = u"UPDATE T011_ImagemDosMeiosDePagtoUtilizados SET T011_Valor = 'abc' WHERE IDVenda = 5004;"_s;
    // clang-format off
    //                                        kind  fixture       drop  results table  connection     message
    QTest::newRow("table gone mid-run")    << 0 << QString()   << 0 << 0  << 2 << QString()      << u"no such table: Movimentações em Cartões de Crédito"_s;
    QTest::newRow("67th of a batch fails") << 0 << valorTexto  << 0 << 0  << 0 << QString()      << u"Conversion failed when converting the value 'abc' to data type money.\nSQL (consulta 67 de %1 do lote): SELECT t.T011_Valor AS Valor, COUNT(m.Código) AS Qtde FROM [Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS t WITH (NOLOCK) ON m.Código_Venda = t.IDVenda WHERE (t.T011_FormaDePagto = 'Cartão') AND (t.IDVenda = '5004') GROUP BY t.T011_Valor\n"_s.arg(loteDeVendas);
    QTest::newRow("dropped mid-batch")     << 0 << QString()   << 2 << 0  << 0 << QString()      << u"A conexão com o servidor foi perdida.\n[HY000] [FreeTDS][SQL Server]Unknown error\nSQL (consulta 1 de %1 do lote)"_s.arg(loteDeVendas);
    QTest::newRow("dropped second lookups")<< 1 << QString()   << 3 << 0  << 0 << QString()      << u"A conexão com o servidor foi perdida.\n[HY000] [FreeTDS][SQL Server]Unknown error\nSQL (consulta 1 de "_s;
    QTest::newRow("wrong password")        << 0 << QString()   << 0 << 0  << 0 << u"errada"_s    << u"Login failed for user 'sa'."_s;
    QTest::newRow("closed port")           << 0 << QString()   << 0 << 0  << 0 << portaFechada   << u"127.0.0.1"_s;
    QTest::newRow("one result too few")    << 0 << QString()   << 2 << -1 << 0 << QString()      << u"O banco de dados devolveu %1 resultados para %2 consultas; nenhum script foi gerado."_s.arg(loteDeVendas.toInt() - 1).arg(loteDeVendas);
    QTest::newRow("one result too many")   << 0 << QString()   << 2 << 1  << 0 << QString()      << u"O banco de dados devolveu %1 resultados para %2 consultas; nenhum script foi gerado."_s.arg(loteDeVendas.toInt() + 1).arg(loteDeVendas);
    // clang-format on
}

void TstSqlServer::faultEndsInServerMessage()
{
    QFETCH(int, tipo);
    QFETCH(QString, preparo);
    QFETCH(int, derrubar);
    QFETCH(int, resultados);
    QFETCH(int, apagarNa);
    QFETCH(QString, conexao);
    QFETCH(QString, mensagem);

    TestDatabase db;
    QVERIFY(db.Exec(Volume(450) + preparo));
    TdsServerOptions opcoes;
    const int lote = int(m_lotesDaConexao) + derrubar;
    if (derrubar > 0 && resultados == 0)
        opcoes.dropAfter = lote;
    else if (resultados < 0)
        opcoes.shortBatch = lote;
    else if (resultados > 0)
        opcoes.longBatch = lote;
    TdsTestServer servidor(db.Path(), opcoes);
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    if (conexao == u"errada"_s)
        conexao = servidor.Connection().replace(u"PWD="_s + Senha, u"PWD=errada"_s);
    else if (conexao.isEmpty())
        conexao = servidor.Connection();

    DatabaseSession odbc;
    int consultas = 0;
    odbc.SetQueryListener([&](const QString&) {
        if (++consultas == apagarNa)
            db.Exec(u"DROP TABLE [Movimentações em Cartões de Crédito]"_s);
    });
    QString script = u"nada"_s;
    QString erro;
    try {
        OpenSession(odbc, conexao);
        script = Gerar(TiposCorrecao().at(tipo), odbc);
    } catch (const ComponentError& falha) {
        erro = falha.Message();
    }
    QVERIFY2(!erro.isEmpty(), qPrintable(u"no failure; the script was:\n"_s + script.left(2000)));
    QCOMPARE(script, u"nada"_s);
    QVERIFY2(erro.contains(mensagem), qPrintable(erro));
    // A wrong count is the batch's, not a statement's failure.
    if (resultados != 0)
        QVERIFY2(!erro.contains(u"SQL (consulta"_s), qPrintable(erro));
    QVERIFY2(!erro.contains(Senha), qPrintable(erro));
    QVERIFY2(!erro.contains(u"errada"_s), qPrintable(erro));
}

void TstSqlServer::textArrivesWhole()
{
    // 20 characters, 37 bytes in UTF-8, in a VARCHAR(20); a 4,100-character
    // value; one long enough to travel as varchar(max).
    const QString acentos = u"ÁÉÍÓÚ áéíóú ÂÊÔ ãõçÇ"_s;
    QCOMPARE(acentos.size(), 20);
    QCOMPARE(acentos.toUtf8().size(), 37);
    const QString longo = QString(u"àé'ç"_s).repeated(1025);
    const QString maximo = QString(u"Ção "_s).repeated(2500);
    TestDatabase db;
    QVERIFY(db.Exec(u"INSERT INTO [Cartões de Crédito] VALUES (1, 'CARTÃO DÉBITO', '%1'), (2, 'D''ÁVILA', '%2'), "
                    u"(3, 'LONGO', '%3');"_s.arg(acentos, QString(longo).replace(u"'"_s, u"''"_s), maximo)
                    + Pagamento(11, u"2026-03-05T10:00:00"_s, u"cartao debito"_s, u"10"_s)
                    + Pagamento(12, u"2026-03-05T11:00:00"_s, u"D'ÁVILA  [2x]"_s, u"20.5"_s)
                    + Pagamento(13, u"2026-03-05T12:00:00"_s, u"LONGO"_s, u"30"_s)));

    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));
    const TipoCorrecao& tipo = TiposCorrecao().at(1);
    QString esperado;
    GS_TRY(esperado = Gerar(tipo, db.Session()));
    QString script;
    GS_TRY(script = Gerar(tipo, odbc));
    GS_COMPARE_TEXT(script,
                    Insercao(1, 11, u"2026-03-05T10:00:00"_s, u"2026-03-06T10:00:00"_s, acentos, u"10.00"_s)
                        + Insercao(2, 12, u"2026-03-05T11:00:00"_s, u"2026-03-06T11:00:00"_s, longo, u"20.50"_s)
                        + Insercao(3, 13, u"2026-03-05T12:00:00"_s, u"2026-03-06T12:00:00"_s, maximo, u"30.00"_s));
    GS_COMPARE_TEXT(script, esperado);
}

void TstSqlServer::blankPaddedCharReadsAsTheGeneratorExpects()
{
    // SQL Server pads char(n) with blanks: the series '1' arrives as '1  '
    // and must still match the key's 001.
    TestDatabase db;
    QVERIFY(db.Exec(uR"(
DROP TABLE [Modelo - Notas Fiscais];
CREATE TABLE [Modelo - Notas Fiscais] (Código INTEGER PRIMARY KEY, Descrição VARCHAR(60), Modelo CHAR(2), Serie CHAR(3));
INSERT INTO [Modelo - Notas Fiscais] (Código, Modelo, Serie) VALUES (1, '55', '1');
INSERT INTO Empresa VALUES (1, 'Loja');
INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento)
VALUES (10, 1, 500, '2026-03-05T09:00:00'), (11, 1, 500, '2026-03-06T09:00:00');
INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES
(1, 10, '35260312345678000195550010000005001482139570'), (2, 11, '35260312345678000195550010000005011482139570');
)"_s));
    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    std::unique_ptr<Recordset> serie;
    GS_TRY(serie = RunQuery(odbc, u"SELECT Serie FROM [Modelo - Notas Fiscais]"_s));
    QCOMPARE(serie->Value(0).toString(), u"1  "_s);

    const TipoCorrecao& tipo = TiposCorrecao().at(2);
    QString esperado;
    GS_TRY(esperado = Gerar(tipo, db.Session()));
    QString script;
    GS_TRY(script = Gerar(tipo, odbc));
    const QString bloco = QString(91, u'-') + u"\r\nDELETE FROM T009_Nfe_Retornos WHERE T009_IDNF = 11\r\n"
                                               u"EXECUTE @RC = [dbo].[_NF_ExclusaoSolicitacao] 11,1\r\n"_s;
    GS_COMPARE_TEXT(script, bloco);
    GS_COMPARE_TEXT(script, esperado);
}

void TstSqlServer::typeEdgesAsSqlite_data()
{
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("odbc"); // the first row's value as a script writes it, through FreeTDS
    // clang-format off
    //                              column  first row, written
    QTest::newRow("float")       << u"f"_s  << u"0.30000000000000004"_s;
    QTest::newRow("real")        << u"r"_s  << u"3.4028234663852886e+38"_s;
    QTest::newRow("decimal")     << u"d"_s  << u"-99999.99999"_s;
    QTest::newRow("smallmoney")  << u"sm"_s << u"-214748.3648"_s;
    QTest::newRow("bigint")      << u"bi"_s << u"-9223372036854775808"_s;
    QTest::newRow("int")         << u"i"_s  << u"-2147483648"_s;
    QTest::newRow("bit")         << u"b"_s  << u"1"_s;
    QTest::newRow("varchar")     << u"t"_s  << u"D'ÁVILA"_s;
    QTest::newRow("nvarchar")    << u"n"_s  << u"CARTÃO DÉBITO ★"_s;
    QTest::newRow("datetime")    << u"dt"_s << u"04/11/2018"_s;
    QTest::newRow("date")        << u"da"_s << u"04/11/2018"_s;
    QTest::newRow("datetime2")   << u"d2"_s << u"05/03/2026 10:00:00.123"_s;
    // clang-format on
}

void TstSqlServer::typeEdgesAsSqlite()
{
    QFETCH(QString, coluna);
    QFETCH(QString, odbc);
    TestDatabase db;
    QVERIFY(db.Exec(uR"(
CREATE TABLE Tipos (k INTEGER, f FLOAT, r REAL, d DECIMAL(10,5), sm SMALLMONEY, bi BIGINT, i INT, b BIT,
    t VARCHAR(20), n NVARCHAR(20), dt DATETIME, da DATE, d2 DATETIME2);
INSERT INTO Tipos VALUES
(1, 0.30000000000000004, 3.4028234663852886e38, -99999.99999, -214748.3648, -9223372036854775808, -2147483648, 1,
    'D''ÁVILA', 'CARTÃO DÉBITO ★', '2018-11-04T00:00:00', '2018-11-04', '2026-03-05T10:00:00.1234567'),
(2, -2.2250738585072014e-308, 1234567.875, 99999.99999, 214748.3647, 9223372036854775807, 2147483647, 0,
    '', '', '1753-01-01T00:00:00', '0001-01-01', '9999-12-31T23:59:59.9999999'),
(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
)"_s));
    TdsTestServer servidor(db.Path());
    DatabaseSession sessao;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(sessao, servidor.Connection()));

    const QString sql = u"SELECT %1 FROM Tipos ORDER BY k"_s.arg(coluna);
    std::unique_ptr<Recordset> lido, esperado;
    GS_TRY(lido = RunQuery(sessao, sql));
    GS_TRY(esperado = RunQuery(db.Session(), sql));
    QCOMPARE(lido->RowCount(), 3);
    QCOMPARE(SqlFormatUtility::FieldText(lido->Value(0)), odbc);
    for (int linha = 0; linha < 3; ++linha, lido->MoveNext(), esperado->MoveNext())
        QCOMPARE(Comparable(lido->Value(0)), Comparable(esperado->Value(0)));
}

void TstSqlServer::moneyAtItsLimits()
{
    // SQLite would keep 19-digit amounts as REAL and lose their last digits:
    // a MONEY column with TEXT affinity keeps them exact, as money does.
    TestDatabase db;
    QString fixture = uR"(
DROP TABLE NotasFiscais_Movimentos;
CREATE TABLE NotasFiscais_Movimentos (Codigo INTEGER PRIMARY KEY, Codigo_Modelo INTEGER, Numero_Nota_Fiscal INTEGER,
    DataHora_Movimento DATETIME, ValorTotalDaNota MONEY TEXT);
)"_s;
    const QList<std::pair<QString, int>> notas = {
        {u"922337203685477.5807"_s, 2}, {u"-922337203685477.5808"_s, 2}, {u"100.00"_s, 3},
        {u"-0.01"_s, 2},               {u"0.0001"_s, 2},               {u"-1234.5678"_s, 3},
    };
    for (qsizetype i = 0; i < notas.size(); ++i) {
        const int nota = int(i) + 1;
        fixture += u"INSERT INTO NotasFiscais_Movimentos (Codigo, ValorTotalDaNota) VALUES (%1, '%2');"
                   u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (%1, 0);"
                   u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (%1, %3);"
                   u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Valor) "
                   u"VALUES (%3, 'Cartão', 1);"_s.arg(nota)
                       .arg(notas.at(i).first)
                       .arg(500 + nota);
        for (int k = 0; k < notas.at(i).second; ++k) {
            fixture += u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor) "
                       u"VALUES (%1, %2, 0);"_s.arg(nota * 10 + k)
                           .arg(500 + nota);
        }
    }
    QVERIFY(db.Exec(fixture));
    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    const TipoCorrecao& tipo = TiposCorrecao().at(0);
    QString esperado;
    GS_TRY(esperado = Gerar(tipo, db.Session()));
    QString script;
    GS_TRY(script = Gerar(tipo, odbc));
    // Each part truncated to cents, the leftover cents from the first part on,
    // a residue below a cent to the first part: the parts add up exactly.
    GS_COMPARE_TEXT(script,
                    Centavo(u"461168601842738.7907"_s, 10, 501) + Centavo(u"461168601842738.79"_s, 11, 501)
                        + Centavo(u"-461168601842738.7908"_s, 20, 502) + Centavo(u"-461168601842738.79"_s, 21, 502)
                        + Centavo(u"33.34"_s, 30, 503) + Centavo(u"33.33"_s, 31, 503) + Centavo(u"33.33"_s, 32, 503)
                        + Centavo(u"-0.01"_s, 40, 504) + Centavo(u"0.00"_s, 41, 504)
                        + Centavo(u"0.0001"_s, 50, 505) + Centavo(u"0.00"_s, 51, 505)
                        + Centavo(u"-411.5278"_s, 60, 506) + Centavo(u"-411.52"_s, 61, 506)
                        + Centavo(u"-411.52"_s, 62, 506));
    GS_COMPARE_TEXT(script, esperado);
}

// A real (4-byte float) holds 1234567.875 exactly; its shortest display
// text, 1234567.9, would move an INSERT's amount by 0.025 and a split's parts
// by a cent.
void TstSqlServer::realValuesExact()
{
    TestDatabase db;
    QVERIFY(db.Exec(uR"(
DROP TABLE NotasFiscais_Movimentos;
CREATE TABLE NotasFiscais_Movimentos (Codigo INTEGER PRIMARY KEY, Codigo_Modelo INTEGER, Numero_Nota_Fiscal INTEGER,
    DataHora_Movimento DATETIME, ValorTotalDaNota REAL);
DROP TABLE T011_ImagemDosMeiosDePagtoUtilizados;
CREATE TABLE T011_ImagemDosMeiosDePagtoUtilizados (T011_ID INTEGER PRIMARY KEY, IDCaixa INTEGER, IDECF INTEGER,
    IDVenda INTEGER, T011_CCF INTEGER, T011_COO INTEGER, T011_DataHoraMovimento DATETIME,
    T011_FormaDePagto VARCHAR(30), T011_GNF INTEGER, T011_Historico VARCHAR(120), T011_IsEstornado BIT,
    T011_Percentual DECIMAL(9,4), T011_Valor REAL);
INSERT INTO [Cartões de Crédito] (Código, Descrição, Plano_Conta) VALUES (7, 'VISA', '1.1.05');
INSERT INTO NotasFiscais_Movimentos (Codigo, ValorTotalDaNota) VALUES (1, 1234567.875);
INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (1, 0);
INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (1, 501);
INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDCaixa, IDVenda, T011_DataHoraMovimento, T011_FormaDePagto,
    T011_Historico, T011_Valor) VALUES (3, 501, '2026-03-05T10:00:00', 'Cartão', 'VISA', 1234567.875);
INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor) VALUES (10, 501, 0), (11, 501, 0),
    (12, 501, 0);
)"_s));
    TdsTestServer servidor(db.Path());
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    DatabaseSession odbc;
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    // The payment's amount in its INSERT, and the same script as the embedded
    // session (where a REAL is a double) gives.
    QString esperadoCartoes;
    GS_TRY(esperadoCartoes = Gerar(TiposCorrecao().at(1), db.Session()));
    QString cartoes;
    GS_TRY(cartoes = Gerar(TiposCorrecao().at(1), odbc));
    QVERIFY2(cartoes.contains(u",'1234567.875','0'"_s), qPrintable(cartoes));
    GS_COMPARE_TEXT(cartoes, esperadoCartoes);

    // The note total split into the sale's three movements: the parts add up.
    QString esperadoCentavos;
    GS_TRY(esperadoCentavos = Gerar(TiposCorrecao().at(0), db.Session()));
    QString centavos;
    GS_TRY(centavos = Gerar(TiposCorrecao().at(0), odbc));
    GS_COMPARE_TEXT(centavos, Centavo(u"411522.635"_s, 10, 501) + Centavo(u"411522.62"_s, 11, 501)
                                  + Centavo(u"411522.62"_s, 12, 501));
    GS_COMPARE_TEXT(centavos, esperadoCentavos);
}

void TstSqlServer::datesKeepTheirTicks_data()
{
    QTest::addColumn<QString>("tipoData"); // the declared type of the payment's date column
    QTest::addColumn<QString>("data"); // as stored
    QTest::addColumn<QString>("movimento"); // as written: the movement date, and the due date
    QTest::addColumn<QString>("vencimento");
    // clang-format off
    //                                      declared        stored                              movement                    due
    QTest::newRow(".997")                << u"DATETIME"_s  << u"2026-03-31T23:59:59.997"_s   << u"2026-03-31T23:59:59.997"_s << u"2026-04-01T23:59:59.997"_s;
    QTest::newRow(".993")                << u"DATETIME"_s  << u"2026-03-05T10:00:00.993"_s   << u"2026-03-05T10:00:00.993"_s << u"2026-03-06T10:00:00.993"_s;
    QTest::newRow(".000")                << u"DATETIME"_s  << u"2026-03-05T10:00:00.000"_s   << u"2026-03-05T10:00:00"_s     << u"2026-03-06T10:00:00"_s;
    QTest::newRow("midnight, DST day")   << u"DATETIME"_s  << u"2018-11-04T00:00:00"_s       << u"2018-11-04T00:00:00"_s     << u"2018-11-05T00:00:00"_s;
    QTest::newRow("eve of DST day")      << u"DATETIME"_s  << u"2018-11-03T00:00:00"_s       << u"2018-11-03T00:00:00"_s     << u"2018-11-04T00:00:00"_s;
    QTest::newRow("date")                << u"DATE"_s      << u"2018-11-04"_s                << u"2018-11-04T00:00:00"_s     << u"2018-11-05T00:00:00"_s;
    QTest::newRow("datetime2")           << u"DATETIME2"_s << u"2026-03-05T10:00:00.1234567"_s << u"2026-03-05T10:00:00.123"_s << u"2026-03-06T10:00:00.123"_s;
    // clang-format on
}

void TstSqlServer::datesKeepTheirTicks()
{
    QFETCH(QString, tipoData);
    QFETCH(QString, data);
    QFETCH(QString, movimento);
    QFETCH(QString, vencimento);
    TestDatabase db;
    QVERIFY(db.Exec(uR"(
DROP TABLE T011_ImagemDosMeiosDePagtoUtilizados;
CREATE TABLE T011_ImagemDosMeiosDePagtoUtilizados (T011_ID INTEGER PRIMARY KEY, IDCaixa INTEGER, IDECF INTEGER,
    IDVenda INTEGER, T011_CCF INTEGER, T011_COO INTEGER, T011_DataHoraMovimento %1, T011_FormaDePagto VARCHAR(30),
    T011_GNF INTEGER, T011_Historico VARCHAR(120), T011_IsEstornado BIT, T011_Percentual DECIMAL(9,4),
    T011_Valor MONEY);
INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA', '1.1');
)"_s.arg(tipoData) + Pagamento(7, data, u"VISA"_s, u"12.5"_s)));
    TdsTestServer servidor(db.Path());
    DatabaseSession odbc;
    QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
    GS_TRY(OpenSession(odbc, servidor.Connection()));

    const TipoCorrecao& tipo = TiposCorrecao().at(1);
    QString script;
    GS_TRY(script = Gerar(tipo, odbc));
    GS_COMPARE_TEXT(script, Insercao(1, 7, movimento, vencimento, u"1.1"_s, u"12.50"_s));
    QString esperado;
    GS_TRY(esperado = Gerar(tipo, db.Session()));
    GS_COMPARE_TEXT(script, esperado);
}

QTEST_GUILESS_MAIN(TstSqlServer)

void TstSqlServer::cancelStopsTheRunningCall_data()
{
    QTest::addColumn<Backend>("sessao");
    // clang-format off
    //                                                 backend
    QTest::newRow("embedded: a statement running") << Backend::Embedded;
    QTest::newRow("odbc: a batch on its way")      << Backend::Odbc;
    // clang-format on
}

// Cancel from another thread: the running call throws CancelledError, so do
// the calls after it until ResetCancel, and then the same session answers.
void TstSqlServer::cancelStopsTheRunningCall()
{
    QFETCH(Backend, sessao);
    TestDatabase db(true);
    // The server holds each batch for 2 s, unless ATTENTION comes first.
    TdsTestServer servidor(db.Path(), TdsServerOptions{.delayMs = 2000});
    DatabaseSession odbc;
    if (sessao == Backend::Odbc) {
        QVERIFY2(servidor.IsRunning(), qPrintable(servidor.ErrorString()));
        GS_TRY(OpenSession(odbc, servidor.Connection()));
    }
    DatabaseSession& s = sessao == Backend::Odbc ? odbc : db.Session();

    QStringList lote;
    if (sessao == Backend::Odbc) {
        for (int i = 0; i < int(DatabaseSession::BatchSize); ++i)
            lote << u"SELECT %1 AS n"_s.arg(i);
    } else {
        // One statement that would count for minutes.
        lote << u"WITH c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) "
                u"SELECT COUNT(*) AS n FROM c"_s;
    }
    std::thread cancelar([&s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        s.Cancel();
    });
    const auto junta = qScopeGuard([&cancelar] { cancelar.join(); });
    QVERIFY_THROWS_EXCEPTION(CancelledError, RunBatch(s, lote));
    QVERIFY_THROWS_EXCEPTION(CancelledError, RunQuery(s, u"SELECT 1 AS um"_s));

    s.ResetCancel();
    const std::unique_ptr<Recordset> depois = RunQuery(s, u"SELECT COUNT(*) AS n FROM T008_Nfe_Solicitacoes"_s);
    QCOMPARE(depois->Value(0).toLongLong(), db.Scalar(u"SELECT COUNT(*) FROM T008_Nfe_Solicitacoes"_s).toLongLong());
}

#include "tst_sqlserver.moc"
