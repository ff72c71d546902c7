#include "SqliteFunctions.h"
#include "TsqlAdapter.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>
#include <zlib.h>

#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, SqliteCloser>;

Database OpenMemory()
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    return Database(db);
}

// Rows as "col|col|...", NULL as "NULL", sorted so results without ORDER BY
// compare reliably; `error` is set instead when the statement fails.
struct QueryResult {
    QString error;
    QStringList rows;
};

QueryResult Query(sqlite3* db, const QString& sql, const QByteArray* blob = nullptr)
{
    QueryResult result;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        result.error = QString::fromUtf8(sqlite3_errmsg(db));
        return result;
    }
    if (blob) {
        if (blob->isNull())
            sqlite3_bind_null(stmt, 1);
        else if (blob->isEmpty())
            sqlite3_bind_zeroblob(stmt, 1, 0);
        else
            sqlite3_bind_blob(stmt, 1, blob->constData(), int(blob->size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            columns += text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)) : u"NULL"_s;
        }
        result.rows += columns.join(u'|');
    }
    if (rc != SQLITE_DONE)
        result.error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    result.rows.sort();
    return result;
}

bool Exec(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        qWarning("%s", message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// windowBits as deflateInit2 takes them: 15 zlib, 31 gzip, -15 raw deflate.
QByteArray Deflate(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// An NF-e-like text with accents, long enough to need several output buffers.
QByteArray InvoiceXml()
{
    return u"<NFe><emit><xNome>Cartão Crédito São João Ltda</xNome></emit></NFe>"_s.repeated(400).toUtf8();
}

const QString Collation = u"SQL_Latin1_General_CP1253_CI_AI"_s;

} // namespace

class TestTsqlAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tokenize_data();
    void tokenize();
    void translate_data();
    void translate();
    void translatedQueriesRun_data();
    void translatedQueriesRun();
    void collation_data();
    void collation();
    void collationKeepsIndexConsistent();
    void collationKeyMatchesQt();
    void binaryDecompress_data();
    void binaryDecompress();
    void loadableExtension();

private:
    Database m_db;
};

void TestTsqlAdapter::initTestCase()
{
    m_db = OpenMemory();
    QCOMPARE(RegisterSqliteFunctions(m_db.get()), SQLITE_OK);

    QFile schema(qEnvironmentVariable("GS_SOURCE_DIR") + u"/data/schema.sql"_s);
    QVERIFY2(schema.open(QIODevice::ReadOnly), qPrintable(schema.fileName()));
    QVERIFY(Exec(m_db.get(), QString::fromUtf8(schema.readAll())));

    const QString xmlHex = QString::fromLatin1(Deflate(InvoiceXml(), 15).toHex());
    QVERIFY(Exec(m_db.get(), uR"(
        INSERT INTO Empresa VALUES (1, 'Loja Centro');
        INSERT INTO [Modelo - Notas Fiscais] VALUES (55, 'NF-e', '55', '1');
        INSERT INTO NotasFiscais_Movimentos VALUES (10, 55, 1234, '2026-11-05T10:00:00', 150.5),
                                                   (11, 55, 1234, '2026-11-06T11:00:00', 20);
        INSERT INTO T009_Nfe_Retornos VALUES (1, 10, 'CHAVE10', X'%1');
        INSERT INTO T008_Nfe_Solicitacoes VALUES (1, 10, 0, '2026-11-05T10:00:00');
        INSERT INTO NotasFiscais_Itens VALUES (1, 10, 1001, 'Camisa', 150.5);
        INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados VALUES
            (1, 1, 2, 1001, 5, 6, '2026-11-05T10:00:00', 'Cartão', 7, 'KR-POS - VISA', 0, 66.7, 100.5),
            (2, 1, 2, 1001, 5, 6, '2026-11-05T10:00:00', 'Cartão', 7, 'KR-POS - ELO', 0, 33.3, 50);
        INSERT INTO [Movimentações em Vendas] VALUES (1, 1001, 7, '2026-11-05T10:00:00', 150.5),
                                                     (2, 1001, 8, '2026-11-05T10:00:00', 0);
        INSERT INTO [Cartões de Crédito] VALUES (1, 'VISA CRÉDITO', '1.1.01'), (2, 'MASTERCARD', '1.1.02'),
                                                (3, 'Elo Débito', '1.1.03'), (4, 'ELO DEBITO PRÉ', '1.1.04');
        INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda) VALUES (1, 1001), (2, 1001);
    )"_s.arg(xmlHex)));
}

void TestTsqlAdapter::tokenize_data()
{
    // Each token as kind:text; W word, N number, S string, U N'string',
    // B bracketed, Q quoted, C comment, _ whitespace, P punctuation.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("every kind") << u"SELECT N'a''b',[x]]y].\"q\"\"r\"--c\n/*d*/Código_1 12.5e3 0x1F @p#t$;"_s
                                << QStringList{u"W:SELECT"_s, u"_: "_s, u"U:N'a''b'"_s, u"P:,"_s, u"B:[x]]y]"_s,
                                               u"P:."_s, u"Q:\"q\"\"r\""_s, u"C:--c"_s, u"_:\n"_s, u"C:/*d*/"_s,
                                               u"W:Código_1"_s, u"_: "_s, u"N:12.5e3"_s, u"_: "_s, u"N:0x1F"_s,
                                               u"_: "_s, u"W:@p#t$"_s, u"P:;"_s};
    QTest::newRow("unterminated string") << u"x='a'' b"_s << QStringList{u"W:x"_s, u"P:="_s, u"S:'a'' b"_s};
    QTest::newRow("unterminated name")   << u"[a]]"_s << QStringList{u"B:[a]]"_s};
    QTest::newRow("unterminated comment") << u"a/* b"_s << QStringList{u"W:a"_s, u"C:/* b"_s};
}

void TestTsqlAdapter::tokenize()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, tokens);

    QStringList actual;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(sql)) {
        static constexpr char16_t kinds[] = u"_CSUBQWNP";
        actual += QChar(kinds[int(token.kind)]) + u':' + token.text.toString();
    }
    QCOMPARE(actual, tokens);
}

void TestTsqlAdapter::translate_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("expected");

    // The queries the generators build.
    QTest::newRow("duplicate invoice numbers")
        << u"SELECT a.Codigo_Modelo,a.Numero_Nota_Fiscal FROM NotasFiscais_Movimentos AS a WITH (NOLOCK) WHERE (a.DataHora_Movimento BETWEEN '2026-11-01T00:00:00' AND '2026-11-30T23:59:59.997') GROUP BY a.Codigo_Modelo,a.Numero_Nota_Fiscal HAVING COUNT(a.Numero_Nota_Fiscal) > 1 "_s
        << u"SELECT a.Codigo_Modelo,a.Numero_Nota_Fiscal FROM NotasFiscais_Movimentos AS a WHERE (a.DataHora_Movimento BETWEEN '2026-11-01T00:00:00' AND '2026-11-30T23:59:59.997') GROUP BY a.Codigo_Modelo,a.Numero_Nota_Fiscal HAVING COUNT(a.Numero_Nota_Fiscal) > 1 "_s;
    QTest::newRow("invoice XML")
        << u"SELECT a.T009_IDNF,b.ValorTotalDaNota,dbo.BinaryDecompress(a.T009_XML_Zip) as XmlStr,a.T009_ChaveAcesso,c.Serie,c.Modelo,b.Numero_Nota_Fiscal,d.IDEmpresa FROM T009_Nfe_Retornos AS a WITH (NOLOCK) INNER JOIN NotasFiscais_Movimentos AS b WITH (NOLOCK) ON a.T009_IDNF = b.Codigo INNER JOIN [Modelo - Notas Fiscais] AS c WITH (NOLOCK) ON b.Codigo_Modelo = c.Código CROSS JOIN Empresa AS d WITH (NOLOCK) WHERE (b.Codigo_Modelo = '55') AND (b.Numero_Nota_Fiscal = '1234') "_s
        << u"SELECT a.T009_IDNF,b.ValorTotalDaNota,BinaryDecompress(a.T009_XML_Zip) as XmlStr,a.T009_ChaveAcesso,c.Serie,c.Modelo,b.Numero_Nota_Fiscal,d.IDEmpresa FROM T009_Nfe_Retornos AS a INNER JOIN NotasFiscais_Movimentos AS b ON a.T009_IDNF = b.Codigo INNER JOIN [Modelo - Notas Fiscais] AS c ON b.Codigo_Modelo = c.Código CROSS JOIN Empresa AS d WHERE (b.Codigo_Modelo = '55') AND (b.Numero_Nota_Fiscal = '1234') "_s;
    QTest::newRow("card payments")
        << u"SELECT tidmdpu.IDCaixa,tidmdpu.IDECF,tidmdpu.IDVenda,tidmdpu.T011_CCF,tidmdpu.T011_COO,tidmdpu.T011_ID,tidmdpu.T011_DataHoraMovimento,tidmdpu.T011_FormaDePagto,tidmdpu.T011_GNF,REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS T011_Historico,tidmdpu.T011_IsEstornado,tidmdpu.T011_Percentual,tidmdpu.T011_Valor,(SELECT TOP(1) mv.Funcionário FROM [Movimentações em Vendas] AS mv WITH (NOLOCK) WHERE mv.Código_Venda = tidmdpu.IDVenda) AS IDFuncionario FROM dbo.T008_Nfe_Solicitacoes AS tns WITH (NOLOCK) INNER JOIN dbo.NotasFiscais_Itens AS nfi WITH (NOLOCK) ON tns.T008_IDNF = nfi.Codigo_NF INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu WITH (NOLOCK) ON (tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') WHERE (tns.T008_Tipo IN (0,11))"_s
        << u"SELECT tidmdpu.IDCaixa,tidmdpu.IDECF,tidmdpu.IDVenda,tidmdpu.T011_CCF,tidmdpu.T011_COO,tidmdpu.T011_ID,tidmdpu.T011_DataHoraMovimento,tidmdpu.T011_FormaDePagto,tidmdpu.T011_GNF,REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS T011_Historico,tidmdpu.T011_IsEstornado,tidmdpu.T011_Percentual,tidmdpu.T011_Valor,(SELECT mv.Funcionário FROM [Movimentações em Vendas] AS mv WHERE mv.Código_Venda = tidmdpu.IDVenda LIMIT 1) AS IDFuncionario FROM T008_Nfe_Solicitacoes AS tns INNER JOIN NotasFiscais_Itens AS nfi ON tns.T008_IDNF = nfi.Codigo_NF INNER JOIN T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu ON (tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') WHERE (tns.T008_Tipo IN (0,11))"_s;
    QTest::newRow("card by description")
        << u"SELECT c.Código AS Codigo, c.Plano_Conta FROM [Cartões de Crédito] AS c WITH (NOLOCK) WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = 'VISA CRÉDITO')"_s
        << u"SELECT c.Código AS Codigo, c.Plano_Conta FROM [Cartões de Crédito] AS c WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = 'VISA CRÉDITO')"_s;
    QTest::newRow("card movements")
        << u"SELECT t.T011_Valor AS Valor, COUNT(m.Código) AS Qtde FROM [Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS t WITH (NOLOCK) ON m.Código_Venda = t.IDVenda WHERE (t.T011_FormaDePagto = 'Cartão') AND (t.IDVenda = '1001') GROUP BY t.T011_Valor"_s
        << u"SELECT t.T011_Valor AS Valor, COUNT(m.Código) AS Qtde FROM [Movimentações em Cartões de Crédito] AS m INNER JOIN T011_ImagemDosMeiosDePagtoUtilizados AS t ON m.Código_Venda = t.IDVenda WHERE (t.T011_FormaDePagto = 'Cartão') AND (t.IDVenda = '1001') GROUP BY t.T011_Valor"_s;

    // Variations on each rewrite, and the texts none may touch.
    QTest::newRow("hint spellings")
        << u"SELECT x FROM t with(nolock) JOIN u WITH ( NOLOCK ) ON 1=1 JOIN v AS v WITH (NOLOCK, INDEX(IX_v)) ON 1=1"_s
        << u"SELECT x FROM t JOIN u ON 1=1 JOIN v AS v ON 1=1"_s;
    QTest::newRow("hint glued to next word") << u"SELECT x FROM t WITH(NOLOCK)WHERE x=1"_s
                                             << u"SELECT x FROM t WHERE x=1"_s;
    QTest::newRow("schema prefixes")
        << u"SELECT dbo.f(x), [dbo].[Cartões de Crédito].Código FROM DBO.t, [DBO].u, \"dbo\".v"_s
        << u"SELECT f(x), [Cartões de Crédito].Código FROM t, u, v"_s;
    QTest::newRow("literals, names and comments kept")
        << u"SELECT 'WITH (NOLOCK) dbo.x TOP(1)', 'it''s dbo.y', [dbo.T WITH (NOLOCK)], \"TOP(1) \"\"dbo\"\".z\" FROM t /* SELECT TOP(1) dbo.T WITH (NOLOCK) */"_s
        << u"SELECT 'WITH (NOLOCK) dbo.x TOP(1)', 'it''s dbo.y', [dbo.T WITH (NOLOCK)], \"TOP(1) \"\"dbo\"\".z\" FROM t /* SELECT TOP(1) dbo.T WITH (NOLOCK) */"_s;
    QTest::newRow("unicode literals") << u"SELECT N'Cartão', n'x''y' FROM t WHERE Nome = N'José'"_s
                                      << u"SELECT 'Cartão', 'x''y' FROM t WHERE Nome = 'José'"_s;
    QTest::newRow("top per statement") << u"SELECT TOP 5 a FROM t; SELECT DISTINCT TOP (2) b FROM u"_s
                                       << u"SELECT a FROM t LIMIT 5; SELECT DISTINCT b FROM u LIMIT 2"_s;
    QTest::newRow("top nested")
        << u"SELECT COUNT(*) FROM (SELECT TOP(1) x FROM t WHERE x IN (SELECT TOP 3 y FROM u ORDER BY y)) AS s"_s
        << u"SELECT COUNT(*) FROM (SELECT x FROM t WHERE x IN (SELECT y FROM u ORDER BY y LIMIT 3) LIMIT 1) AS s"_s;
    QTest::newRow("top before trailing comment") << u"SELECT TOP(1) a FROM t -- TOP(1)\n"_s
                                                 << u"SELECT a FROM t LIMIT 1 -- TOP(1)\n"_s;
    QTest::newRow("top percent left alone") << u"SELECT TOP (10) PERCENT a FROM t"_s
                                            << u"SELECT TOP (10) PERCENT a FROM t"_s;
    QTest::newRow("unterminated literal") << u"SELECT 'a WITH (NOLOCK)"_s << u"SELECT 'a WITH (NOLOCK)"_s;
    // Found by fuzzing: literals, names and comments come out whole, and the
    // output translates to itself.
    QTest::newRow("top, then unterminated literal") << u"SELECT TOP 1 a FROM t WHERE b = 'x LIMIT"_s
                                                    << u"SELECT a FROM t WHERE b = 'x LIMIT"_s;
    QTest::newRow("comment in hint list") << u"SELECT a FROM t WITH (NOLOCK /* c */)"_s
                                          << u"SELECT a FROM t WITH (NOLOCK /* c */)"_s;
    QTest::newRow("literal in hint list") << u"SELECT a FROM t WITH (NOLOCK, INDEX('i'))"_s
                                          << u"SELECT a FROM t WITH (NOLOCK, INDEX('i'))"_s;
    QTest::newRow("no hints after hint")  << u"SELECT a FROM t WITH (NOLOCK UNION SELECT 'b')"_s
                                          << u"SELECT a FROM t WITH (NOLOCK UNION SELECT 'b')"_s;
    QTest::newRow("comment in top")       << u"SELECT TOP /* c */ 5 a FROM t"_s << u"SELECT TOP /* c */ 5 a FROM t"_s;
    QTest::newRow("top after top")        << u"SELECT TOP 10 TOP 5 a FROM t"_s << u"SELECT a FROM t LIMIT 5"_s;
    QTest::newRow("N literal after literal") << u"SELECT 'a'N'b'"_s << u"SELECT 'a' 'b'"_s;
    QTest::newRow("dbo between names")    << u"SELECT \"a\"dbo.\"b\", 1dbo.e5"_s << u"SELECT \"a\" \"b\", 1 e5"_s;
    QTest::newRow("top after line comment") << u"SELECT -- c\nTOP 5 a FROM t"_s << u"SELECT -- c\n a FROM t LIMIT 5"_s;
    QTest::newRow("top before a word character") << u"SELECT TOP(2)$ FROM t"_s << u"SELECT $ FROM t LIMIT 2"_s;
    QTest::newRow("empty hint list")      << u"SELECT a FROM t WITH () WHERE b = 1"_s
                                          << u"SELECT a FROM t WITH () WHERE b = 1"_s;
    QTest::newRow("hints after line comment") << u"SELECT a FROM t -- c\nWITH (NOLOCK) WHERE b = 1"_s
                                              << u"SELECT a FROM t -- c\n WHERE b = 1"_s;
}

void TestTsqlAdapter::translate()
{
    QFETCH(QString, tsql);
    QFETCH(QString, expected);

    QCOMPARE(TsqlAdapter::Translate(tsql), expected);
}

void TestTsqlAdapter::translatedQueriesRun_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QStringList>("rows"); // sorted

    QTest::newRow("duplicate invoice numbers")
        << u"SELECT a.Codigo_Modelo,a.Numero_Nota_Fiscal FROM NotasFiscais_Movimentos AS a WITH (NOLOCK) WHERE (a.DataHora_Movimento BETWEEN '2026-11-01T00:00:00' AND '2026-11-30T23:59:59.997') GROUP BY a.Codigo_Modelo,a.Numero_Nota_Fiscal HAVING COUNT(a.Numero_Nota_Fiscal) > 1 "_s
        << QStringList{u"55|1234"_s};
    QTest::newRow("invoice XML")
        << u"SELECT a.T009_IDNF,b.ValorTotalDaNota,dbo.BinaryDecompress(a.T009_XML_Zip) as XmlStr,a.T009_ChaveAcesso,c.Serie,c.Modelo,b.Numero_Nota_Fiscal,d.IDEmpresa FROM T009_Nfe_Retornos AS a WITH (NOLOCK) INNER JOIN NotasFiscais_Movimentos AS b WITH (NOLOCK) ON a.T009_IDNF = b.Codigo INNER JOIN [Modelo - Notas Fiscais] AS c WITH (NOLOCK) ON b.Codigo_Modelo = c.Código CROSS JOIN Empresa AS d WITH (NOLOCK) WHERE (b.Codigo_Modelo = '55') AND (b.Numero_Nota_Fiscal = '1234') "_s
        << QStringList{u"10|150.5|%1|CHAVE10|1|55|1234|1"_s.arg(QString::fromUtf8(InvoiceXml()))};
    // One row per payment: a LIMIT landing on the outer SELECT would leave one.
    QTest::newRow("card payments")
        << u"SELECT tidmdpu.IDCaixa,tidmdpu.IDECF,tidmdpu.IDVenda,tidmdpu.T011_CCF,tidmdpu.T011_COO,tidmdpu.T011_ID,tidmdpu.T011_DataHoraMovimento,tidmdpu.T011_FormaDePagto,tidmdpu.T011_GNF,REPLACE(REPLACE(tidmdpu.T011_Historico Collate SQL_Latin1_General_CP1253_CI_AI, 'KR-POS','KRPOS'),' - ',' ') AS T011_Historico,tidmdpu.T011_IsEstornado,tidmdpu.T011_Percentual,tidmdpu.T011_Valor,(SELECT TOP(1) mv.Funcionário FROM [Movimentações em Vendas] AS mv WITH (NOLOCK) WHERE mv.Código_Venda = tidmdpu.IDVenda) AS IDFuncionario FROM dbo.T008_Nfe_Solicitacoes AS tns WITH (NOLOCK) INNER JOIN dbo.NotasFiscais_Itens AS nfi WITH (NOLOCK) ON tns.T008_IDNF = nfi.Codigo_NF INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS tidmdpu WITH (NOLOCK) ON (tidmdpu.IDVenda = nfi.Codigo_Venda) AND (tidmdpu.T011_FormaDePagto = 'Cartão') WHERE (tns.T008_Tipo IN (0,11))"_s
        << QStringList{u"1|2|1001|5|6|1|2026-11-05T10:00:00|Cartão|7|KRPOS VISA|0|66.7|100.5|7"_s,
                       u"1|2|1001|5|6|2|2026-11-05T10:00:00|Cartão|7|KRPOS ELO|0|33.3|50|7"_s};
    QTest::newRow("card by description")
        << u"SELECT c.Código AS Codigo, c.Plano_Conta FROM [Cartões de Crédito] AS c WITH (NOLOCK) WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = 'VISA CRÉDITO')"_s
        << QStringList{u"1|1.1.01"_s};
    QTest::newRow("card by folded description")
        << u"SELECT c.Código AS Codigo, c.Plano_Conta FROM [Cartões de Crédito] AS c WITH (NOLOCK) WHERE ((c.Descrição Collate SQL_Latin1_General_CP1253_CI_AI) = 'visa credito')"_s
        << QStringList{u"1|1.1.01"_s};
    QTest::newRow("card movements")
        << u"SELECT t.T011_Valor AS Valor, COUNT(m.Código) AS Qtde FROM [Movimentações em Cartões de Crédito] AS m WITH (NOLOCK) INNER JOIN dbo.T011_ImagemDosMeiosDePagtoUtilizados AS t WITH (NOLOCK) ON m.Código_Venda = t.IDVenda WHERE (t.T011_FormaDePagto = 'Cartão') AND (t.IDVenda = '1001') GROUP BY t.T011_Valor"_s
        << QStringList{u"100.5|2"_s, u"50|2"_s};
    QTest::newRow("top in derived table")
        << u"SELECT COUNT(*) FROM (SELECT TOP(1) Código FROM [Movimentações em Vendas] WITH (NOLOCK)) AS s"_s
        << QStringList{u"1"_s};
}

void TestTsqlAdapter::translatedQueriesRun()
{
    QFETCH(QString, tsql);
    QFETCH(QStringList, rows);

    const QueryResult result = Query(m_db.get(), TsqlAdapter::Translate(tsql));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.rows, rows);
}

void TestTsqlAdapter::collation_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order"); // sign of left compared to right

    QTest::newRow("accents and case")   << u"visa credito"_s << u"VISA CRÉDITO"_s << 0;
    QTest::newRow("ascii case")         << u"MASTERCARD"_s   << u"Mastercard"_s   << 0;
    QTest::newRow("ascii order")        << u"a"_s            << u"b"_s            << -1;
    QTest::newRow("cedilla and tilde")  << u"ção"_s          << u"CAO"_s          << 0;
    QTest::newRow("portuguese vowels")  << u"àáâãäéêíóôõöúü"_s << u"AAAAAEEIOOOOUU"_s << 0;
    QTest::newRow("prefix first")       << u"abc"_s          << u"ABCD"_s         << -1;
    QTest::newRow("accented prefix")    << u"crédito"_s      << u"CREDITOS"_s     << -1;
    QTest::newRow("accented vs ascii")  << u"b"_s            << u"Á"_s            << 1;
}

void TestTsqlAdapter::collation()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    // Both ways round: an order that isn't antisymmetric breaks the index.
    const QString sql = u"SELECT CASE WHEN '%1' = '%2' COLLATE %3 THEN 0 WHEN '%1' < '%2' COLLATE %3 THEN -1 ELSE 1 END,"
                        "       CASE WHEN '%2' = '%1' COLLATE %3 THEN 0 WHEN '%2' < '%1' COLLATE %3 THEN -1 ELSE 1 END"_s
                            .arg(left, right, Collation);
    const QueryResult result = Query(m_db.get(), sql);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.rows, QStringList{u"%1|%2"_s.arg(order).arg(-order)});
}

void TestTsqlAdapter::collationKeepsIndexConsistent()
{
    // The schema indexes Descrição with the collation; rows sorted by it must
    // be found again through the index.
    QVERIFY(Exec(m_db.get(), uR"(INSERT INTO [Cartões de Crédito] (Código, Descrição) VALUES
        (10, 'Ágil'), (11, 'agil'), (12, 'AGIL 2'), (13, 'zeta'), (14, 'Çedilha'), (15, 'cedilha'), (16, ''),
        (17, 'ÖRNEK'), (18, 'órnek'), (19, 'b'), (20, 'Ä'))"_s));
    QCOMPARE(Query(m_db.get(), u"PRAGMA integrity_check"_s).rows, QStringList{u"ok"_s});
    QCOMPARE(Query(m_db.get(), u"SELECT COUNT(*) FROM [Cartões de Crédito] WHERE Descrição = 'AGIL' COLLATE %1"_s
                                   .arg(Collation)).rows,
             QStringList{u"2"_s});
    QVERIFY(Exec(m_db.get(), u"DELETE FROM [Cartões de Crédito] WHERE Código >= 10"_s));
}

// The module carries its own table of keys, with no Qt in it: for every code
// point, and for texts where marks and letters meet, the key is the one Qt's
// Unicode gives (decomposed, non-spacing marks dropped, case folded).
void TestTsqlAdapter::collationKeyMatchesQt()
{
    const auto keyOfQt = [](const QString& text) {
        QString key;
        for (QChar c : text.normalized(QString::NormalizationForm_D)) {
            if (c.category() != QChar::Mark_NonSpacing)
                key += c;
        }
        return key.toCaseFolded();
    };
    const auto keyOfBytes = [](const QByteArray& utf8) {
        std::u16string key(size_t(CollationKey(utf8.constData(), int(utf8.size()), nullptr)), u'\0');
        CollationKey(utf8.constData(), int(utf8.size()), key.data());
        return QString(reinterpret_cast<const QChar*>(key.data()), qsizetype(key.size()));
    };
    const auto keyOfModule = [&](const QString& text) { return keyOfBytes(text.toUtf8()); };
    // By hand, and read back as UTF-16 by hand: Qt takes U+FFFE at the start
    // for a byte-order mark.
    const auto utf8 = [](char32_t c) {
        QByteArray bytes;
        if (c < 0x80) {
            bytes += char(c);
        } else if (c < 0x800) {
            bytes += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes += char(0xE0 | (c >> 12));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes += char(0xF0 | (c >> 18));
            bytes += char(0x80 | ((c >> 12) & 0x3F));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
        }
        if (c >= 0x80)
            bytes += char(0x80 | (c & 0x3F));
        return bytes;
    };
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // fromUcs4() would take U+FEFF for a byte-order mark and drop it.
        const QString text = c < 0x10000 ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
        const QString module = keyOfBytes(utf8(c));
        if (module != keyOfQt(text) && ++differences <= 10)
            qWarning("U+%04X: %s, Qt %s", uint(c), module.toUtf8().toHex().constData(), keyOfQt(text).toUtf8().toHex().constData());
    }
    QCOMPARE(differences, 0);
    for (const QString& text : {u"São João"_s, u"AÇÃO E REAÇÃO"_s, u"a\u0301\u0327c"_s, u"\u1E9E\u00DF"_s,
             u"한국어 ÖRNEK"_s, u"\U0001D400\U0001F600 ǅ"_s, u"ΐΰ ﬁ"_s})
        QCOMPARE(keyOfModule(text), keyOfQt(text));
    // Bytes that are no UTF-8 each read as U+FFFD, and the text goes on.
    const char broken[] = "a\xC3(\xE2\x82" "b";
    std::u16string key(size_t(CollationKey(broken, int(sizeof broken - 1), nullptr)), u'\0');
    CollationKey(broken, int(sizeof broken - 1), key.data());
    QCOMPARE(QString(reinterpret_cast<const QChar*>(key.data()), qsizetype(key.size())), u"a\uFFFD(\uFFFD\uFFFDb"_s);
}

void TestTsqlAdapter::binaryDecompress_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("result"); // text, "NULL", or empty for an error

    const QByteArray zlib = Deflate(InvoiceXml(), 15);
    QTest::newRow("zlib")      << zlib                           << QString::fromUtf8(InvoiceXml());
    QTest::newRow("gzip")      << Deflate(InvoiceXml(), 31)      << QString::fromUtf8(InvoiceXml());
    QTest::newRow("raw")       << Deflate("Cartão"_ba, -15)      << u"Cartão"_s;
    QTest::newRow("null")      << QByteArray()                   << u"NULL"_s;
    QTest::newRow("empty")     << QByteArray("")                 << QString();
    QTest::newRow("garbage")   << "not compressed at all"_ba     << QString();
    QTest::newRow("truncated") << zlib.left(zlib.size() / 2)     << QString();
}

void TestTsqlAdapter::binaryDecompress()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, result);

    const QueryResult actual = Query(m_db.get(), u"SELECT BinaryDecompress(?1)"_s, &blob);
    if (result.isEmpty()) {
        QVERIFY(actual.rows.isEmpty());
        QVERIFY2(actual.error.contains(u"BinaryDecompress"_s), qPrintable(actual.error));
    } else {
        QVERIFY2(actual.error.isEmpty(), qPrintable(actual.error));
        QCOMPARE(actual.rows, QStringList{result});
    }
}

void TestTsqlAdapter::loadableExtension()
{
#if defined(Q_OS_WIN)
    const QString path = qEnvironmentVariable("GS_BINARY_DIR") + u"/sqlite_tsql.dll"_s;
#elif defined(Q_OS_DARWIN)
    const QString path = qEnvironmentVariable("GS_BINARY_DIR") + u"/sqlite_tsql.dylib"_s;
#else
    const QString path = qEnvironmentVariable("GS_BINARY_DIR") + u"/sqlite_tsql.so"_s;
#endif
    // make test builds the module first: a missing one is a failure.
    QVERIFY2(QFileInfo::exists(path),
        qPrintable(u"the SQLite extension module (target sqlite_tsql) is not built: "_s + path));

    // A bare handle, as the ODBC driver opens: everything comes from the module,
    // found through the entry point named after the file.
    Database db = OpenMemory();
    QCOMPARE(sqlite3_enable_load_extension(db.get(), 1), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_load_extension(db.get(), path.toUtf8().constData(), nullptr, &message);
    const QString error = QString::fromUtf8(message);
    sqlite3_free(message);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));

    QByteArray blob = Deflate("São João"_ba, 15);
    QCOMPARE(Query(db.get(), u"SELECT 'VISA CRÉDITO' = 'visa credito' COLLATE %1, BinaryDecompress(?1)"_s
                                 .arg(Collation), &blob).rows,
             QStringList{u"1|São João"_s});
}

QTEST_GUILESS_MAIN(TestTsqlAdapter)
#include "tst_tsqladapter.moc"
