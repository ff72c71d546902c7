// Property tests over hostile data: random rows whose text fields hold what
// cashiers type and XML imports bring (quotes, brackets, comment markers, line
// breaks, hints, other alphabets, empty and very long texts, nulls), run
// through each generator. Every script line must stay the one statement it is
// meant to be, an independent T-SQL parser must agree, and the values applied
// back to the database must arrive verbatim.

#include "ComponentError.h"
#include "Currency.h"
#include "GerarScriptCentavos.h"
#include "GerarScriptDuplicidadeNF.h"
#include "GerarScriptFaltaRegistroCartoes.h"
#include "Periodo.h"
#include "SqliteFunctions.h"
#include "TestDatabase.h"
#include "TsqlAdapter.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using TsqlAdapter::TokenKind;

namespace {

// ---------------------------------------------------------------------------
// Hostile text

const QStringList Pecas = {
    u"'"_s,
    u"''"_s,
    u"'; DROP TABLE Empresa; --"_s,
    u"]"_s,
    u"["_s,
    u"]]"_s,
    u";"_s,
    u"--"_s,
    u"/*"_s,
    u"*/"_s,
    u"\r"_s,
    u"\n"_s,
    u"\r\n"_s,
    u"\t"_s,
    u" WITH (NOLOCK) "_s,
    u"dbo."_s,
    u"[dbo]."_s,
    u"N'"_s,
    u"\""_s,
    u"%1"_s,
    u"\\"_s,
    u" - "_s,
    u"KR-POS"_s,
    u"SELECT TOP(1) "_s,
    u"\r\nGO\r\n"_s,
    u"Ação"_s,
    u"CRÉDITO"_s,
    u"D'ÁVILA"_s,
    u"ñü"_s,
    u"e\u0301"_s,
    u"日本語"_s,
    u"Ελληνικά"_s,
    u"Москва"_s,
    u"עברית"_s,
    u"😀"_s,
    u"\u00a0"_s,
    u"\u2028"_s,
};

// Text that always holds at least one hostile piece (so it never reads as a
// number), or, now and then, an empty or a very long one.
QString Hostil(QRandomGenerator& rng)
{
    const int forma = rng.bounded(12);
    if (forma == 0)
        return QString();
    QString texto;
    const auto peca = [&] {
        texto += Pecas.at(rng.bounded(int(Pecas.size())));
        if (rng.bounded(2)) {
            for (int i = rng.bounded(1, 4); i > 0; --i)
                texto += QChar(u"aZ09 x_.,"[rng.bounded(9)]);
        }
    };
    if (forma == 1) {
        while (texto.size() <= 4000)
            peca();
        return texto;
    }
    for (int i = rng.bounded(1, 5); i > 0; --i)
        peca();
    return texto;
}

// A field value: null now and then, hostile text otherwise.
QVariant HostilOuNulo(QRandomGenerator& rng)
{
    if (rng.bounded(8) == 0)
        return QVariant();
    return Hostil(rng);
}

// A code as the back-office stores it, or as text in the same INTEGER column;
// the tag keeps codes distinct from one another.
QVariant Codigo(QRandomGenerator& rng, int tag)
{
    if (rng.bounded(3) == 0)
        return QVariant::fromValue<qint64>(100000 + tag);
    // One code in eleven keeps its full length, up to a very long one.
    const QString texto = Hostil(rng);
    return (tag % 11 == 3 ? texto : texto.left(60)) + u"{%1}"_s.arg(tag);
}

// ---------------------------------------------------------------------------
// Fixtures written through the SQLite API with bound parameters, so the texts
// are stored exactly as given.

class Fixture
{
public:
    explicit Fixture(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            m_error = u"open: "_s + QString::fromUtf8(sqlite3_errmsg(m_db));
        else if (RegisterSqliteFunctions(m_db) != SQLITE_OK)
            m_error = u"RegisterSqliteFunctions: "_s + QString::fromUtf8(sqlite3_errmsg(m_db));
        else
            Run(u"BEGIN"_s, {});
    }
    ~Fixture() { sqlite3_close(m_db); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    void Run(const QString& sql, const QVariantList& values)
    {
        if (!m_error.isEmpty())
            return;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db)) + u"\nSQL: "_s + sql;
            return;
        }
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            if (v.isNull()) {
                sqlite3_bind_null(stmt, i + 1);
            } else if (v.metaType().id() == QMetaType::LongLong) {
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            } else if (v.metaType().id() == QMetaType::QByteArray) {
                const QByteArray bytes = v.toByteArray();
                sqlite3_bind_blob(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            } else {
                const QString text = v.toString();
                sqlite3_bind_text16(stmt, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db)) + u"\nSQL: "_s + sql;
        sqlite3_finalize(stmt);
    }

    // Commits; empty text, or what went wrong on the way.
    QString Finish()
    {
        Run(u"COMMIT"_s, {});
        return m_error;
    }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// Every row of a native query, with SQLite's own types: qint64, double,
// QString, QByteArray or null.
QList<QVariantList> Rows(const QString& path, const QString& sql)
{
    QList<QVariantList> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    row << QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(stmt, i);
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                case SQLITE_BLOB:
                    row << QByteArray(
                        static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
                    break;
                default:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
                }
            }
            rows << row;
        }
    } else {
        qWarning("Rows: %s\nSQL: %s", sqlite3_errmsg(db), qPrintable(sql));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Stored values compared as SQLite holds them: numbers by value, anything
// else by type and content.
bool MesmoValor(const QVariant& a, const QVariant& b)
{
    const auto numero = [](const QVariant& v) {
        return v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Double;
    };
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (numero(a) && numero(b))
        return a.toDouble() == b.toDouble();
    return a.metaType() == b.metaType() && a == b;
}

QString Mostrar(const QVariant& v)
{
    if (v.isNull())
        return u"NULL"_s;
    const QString texto = v.toString();
    return u"%1 '%2'"_s.arg(QString::fromLatin1(v.typeName()), texto.size() > 120 ? texto.left(120) + u"…"_s : texto);
}

// ---------------------------------------------------------------------------
// Script structure, by our own tokenizer

// Splits a script into its statements: each ends at a CR LF that lies outside
// every literal, identifier and comment body. A CR or LF outside a literal that
// is not part of such a pair, or text after the last CR LF, is an error.
QStringList Instrucoes(const QString& script, QString& erro)
{
    QStringList instrucoes;
    qsizetype inicio = 0;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(script)) {
        if (token.kind != TokenKind::Whitespace && token.kind != TokenKind::Comment)
            continue;
        const qsizetype base = token.text.data() - script.constData();
        for (qsizetype i = 0; i < token.text.size(); ++i) {
            const qsizetype p = base + i;
            const QChar c = script.at(p);
            if (c == u'\r' && (p + 1 >= script.size() || script.at(p + 1) != u'\n')) {
                erro = u"CR sem LF fora de literal na posição %1"_s.arg(p);
                return {};
            }
            if (c == u'\n') {
                if (p == 0 || script.at(p - 1) != u'\r') {
                    erro = u"LF sem CR fora de literal na posição %1"_s.arg(p);
                    return {};
                }
                instrucoes << script.mid(inicio, p - 1 - inicio);
                inicio = p + 1;
            }
        }
    }
    if (inicio != script.size())
        erro = u"texto depois da última quebra de linha: %1"_s.arg(script.mid(inicio, 200));
    return instrucoes;
}

QList<TsqlAdapter::Token> Significativos(QStringView texto)
{
    QList<TsqlAdapter::Token> tokens;
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(texto)) {
        if (token.kind != TokenKind::Whitespace)
            tokens << token;
    }
    return tokens;
}

// The text a string literal token stands for.
QString ValorLiteral(QStringView token)
{
    return token.mid(1, token.size() - 2).toString().replace(u"''"_s, u"'"_s);
}

// A statement against its template. In the template '?' stands for any string
// literal and ? for any bare value (number, signed number, NULL or string
// literal); every other token must be there as written, and nothing else (a
// comment included). On success `valores` holds the placeholders' values
// (literals as unquoted text, numbers as double, NULL as a null) and
// `literais` the string literals seen.
QString Confere(QStringView instrucao, QStringView modelo, QVariantList& valores, int& literais)
{
    valores.clear();
    literais = 0;
    const QList<TsqlAdapter::Token> tokens = Significativos(instrucao);
    const QList<TsqlAdapter::Token> esperado = Significativos(modelo);
    qsizetype i = 0;
    for (const TsqlAdapter::Token& e : esperado) {
        if (i >= tokens.size())
            return u"a instrução acaba antes de %1"_s.arg(e.text);
        const TsqlAdapter::Token& t = tokens.at(i);
        if (t.kind == TokenKind::String)
            ++literais;
        if (e.kind == TokenKind::String && e.text == u"'?'") {
            if (t.kind != TokenKind::String)
                return u"literal esperado, encontrado %1"_s.arg(t.text);
            valores << ValorLiteral(t.text);
        } else if (e.kind == TokenKind::Punct && e.text == u"?") {
            if (t.kind == TokenKind::String) {
                valores << ValorLiteral(t.text);
            } else if (t.kind == TokenKind::Number) {
                valores << t.text.toDouble();
            } else if (t.kind == TokenKind::Punct && t.text == u"-" && i + 1 < tokens.size()
                && tokens.at(i + 1).kind == TokenKind::Number) {
                valores << -tokens.at(++i).text.toDouble();
            } else if (t.kind == TokenKind::Word && t.text.compare(u"NULL", Qt::CaseInsensitive) == 0) {
                valores << QVariant();
            } else {
                return u"valor esperado, encontrado %1"_s.arg(t.text);
            }
        } else if (t.kind != e.kind || t.text != e.text) {
            return u"esperado %1, encontrado %2"_s.arg(e.text, t.text.left(200));
        }
        ++i;
    }
    if (i != tokens.size())
        return u"sobra depois da instrução: %1"_s.arg(tokens.at(i).text.left(200));
    return QString();
}

// ---------------------------------------------------------------------------
// The independent parser

// Identifiers are folded to ASCII outside literals: sqlfluff 1.4 cannot lex an
// unbracketed Código, which SQL Server reads fine.
QString IdentificadoresAscii(const QString& script)
{
    QString saida;
    saida.reserve(script.size());
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(script)) {
        if (token.kind != TokenKind::Word) {
            saida += token.text;
            continue;
        }
        for (const QChar c : token.text.toString().normalized(QString::NormalizationForm_D)) {
            if (c.unicode() < 0x80)
                saida += c;
        }
    }
    return saida;
}

void ContarChaves(const QJsonValue& valor, QHash<QString, int>& contagem)
{
    if (valor.isObject()) {
        const QJsonObject objeto = valor.toObject();
        for (auto it = objeto.begin(); it != objeto.end(); ++it) {
            ++contagem[it.key()];
            ContarChaves(it.value(), contagem);
        }
    } else if (valor.isArray()) {
        for (const QJsonValue& item : valor.toArray())
            ContarChaves(item, contagem);
    }
}

// Parses the script with sqlfluff and counts its segments by kind. Empty text,
// or why that could not be done; `ausente` when sqlfluff is not installed.
QString Sqlfluff(const QString& script, QHash<QString, int>& contagem, bool& ausente)
{
    const QString programa = QStandardPaths::findExecutable(u"sqlfluff"_s);
    ausente = programa.isEmpty();
    if (ausente)
        return u"sqlfluff não está instalado"_s;
    QTemporaryDir pasta;
    QFile config(pasta.filePath(u".sqlfluff"_s));
    QFile arquivo(pasta.filePath(u"script.sql"_s));
    if (!config.open(QIODevice::WriteOnly) || !arquivo.open(QIODevice::WriteOnly))
        return u"não foi possível gravar em "_s + pasta.path();
    config.write("[sqlfluff]\ndialect = tsql\nencoding = utf-8\nlarge_file_skip_byte_limit = 0\n");
    config.close();
    arquivo.write(IdentificadoresAscii(script).toUtf8());
    arquivo.close();

    QProcess processo;
    processo.setWorkingDirectory(pasta.path());
    processo.start(programa,
        {u"parse"_s, u"--dialect"_s, u"tsql"_s, u"--format"_s, u"json"_s, u"--config"_s, config.fileName(),
            arquivo.fileName()});
    if (!processo.waitForFinished(180000)) {
        processo.kill();
        processo.waitForFinished();
        return u"sqlfluff não terminou: "_s + processo.errorString();
    }
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(processo.readAllStandardOutput(), &erro);
    if (erro.error != QJsonParseError::NoError || !documento.isArray() || documento.array().size() != 1)
        return u"saída do sqlfluff ilegível: "_s + QString::fromUtf8(processo.readAllStandardError());
    const QJsonValue segmentos = documento.array().at(0).toObject().value(u"segments"_s);
    if (!segmentos.isObject())
        return u"o sqlfluff não conseguiu ler o script: "_s + QString::fromUtf8(processo.readAllStandardError());
    ContarChaves(segmentos, contagem);
    return QString();
}

// Runs sqlfluff over the script and compares the statement counts.
#define CONFERE_SQLFLUFF(script, esperado)                                                                             \
    do {                                                                                                               \
        QHash<QString, int> contagem;                                                                                  \
        bool ausente = false;                                                                                          \
        const QString falha = Sqlfluff((script), contagem, ausente);                                                   \
        if (ausente)                                                                                                   \
            QSKIP("sqlfluff não está instalado (pacote Debian sqlfluff): o script não foi conferido por ele");         \
        QVERIFY2(falha.isEmpty(), qPrintable(falha));                                                                  \
        QCOMPARE(contagem.value(u"unparsable"_s), 0);                                                                  \
        const QHash<QString, int> esperadoHash = (esperado);                                                           \
        int total = 0;                                                                                                 \
        for (auto it = esperadoHash.begin(); it != esperadoHash.end(); ++it) {                                         \
            QCOMPARE(contagem.value(it.key()), it.value());                                                            \
            total += it.value();                                                                                       \
        }                                                                                                              \
        QCOMPARE(contagem.value(u"statement"_s), total);                                                               \
    } while (false)

#define GERAR(script, chamada)                                                                                         \
    QString script;                                                                                                    \
    try {                                                                                                              \
        script = (chamada);                                                                                            \
    } catch (const ComponentError& erro) {                                                                             \
        QFAIL(qPrintable(u"ComponentError: "_s + erro.Message()));                                                     \
    }

// Runs each statement through the session, as the user runs the script.
QString Aplicar(TestDatabase& db, const QStringList& instrucoes)
{
    for (const QString& instrucao : instrucoes) {
        short cursorType = 0;
        short lockType = 1;
        try {
            db.Session().Query(instrucao, cursorType, lockType, true);
        } catch (const ComponentError& erro) {
            return erro.Message();
        }
    }
    return QString();
}

QString NumeroNota(QRandomGenerator& rng)
{
    return u"%1.%2"_s.arg(rng.bounded(0, 100000)).arg(rng.bounded(0, 100), 2, 10, QChar(u'0'));
}

} // namespace

class TstHostil : public QObject
{
    Q_OBJECT

private slots:
    void centavos();
    void duplicidadeNF();
    void faltaRegistroCartoes();
};

// Sales with hostile codes: each one's card movements are split by an UPDATE
// whose WHERE must find them again by that code.
void TstHostil::centavos()
{
    QRandomGenerator rng(20260301);
    TestDatabase db;

    struct Venda {
        QVariant codigo;
        std::optional<Currency> total; // nothing: null or text total, left untouched
        int movimentos;
    };
    QList<Venda> vendas;
    {
        Fixture fx(db.Path());
        int nota = 0;
        int movimento = 0;
        const auto venda = [&](const QVariant& codigo) {
            ++nota;
            QVariant total;
            std::optional<Currency> valor;
            switch (rng.bounded(6)) {
            case 0:
                break;
            case 1:
                total = Hostil(rng);
                break;
            default: {
                const QString texto = NumeroNota(rng);
                valor = Currency::TryFromText(texto);
                total = texto;
            }
            }
            const int movimentos = rng.bounded(6);
            fx.Run(u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, ValorTotalDaNota) "
                   "VALUES (?, ?, ?, ?)"_s,
                {qint64(nota), HostilOuNulo(rng), HostilOuNulo(rng), total});
            fx.Run(u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (?, ?)"_s,
                {qint64(nota), HostilOuNulo(rng)});
            fx.Run(u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda, Descrição, Valor) VALUES (?, ?, ?, ?)"_s,
                {qint64(nota), codigo, HostilOuNulo(rng), HostilOuNulo(rng)});
            // The card payment, and one that is not by card.
            fx.Run(u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Historico, "
                   "T011_Valor) VALUES (?, 'Cartão', ?, ?)"_s,
                {codigo, HostilOuNulo(rng), rng.bounded(2) ? QVariant(NumeroNota(rng)) : HostilOuNulo(rng)});
            fx.Run(u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDVenda, T011_FormaDePagto, T011_Historico) "
                   "VALUES (?, ?, ?)"_s,
                {codigo, HostilOuNulo(rng), HostilOuNulo(rng)});
            for (int i = 0; i < movimentos; ++i) {
                fx.Run(u"INSERT INTO [Movimentações em Cartões de Crédito] (Código, Código_Venda, Valor, Plano_Conta, "
                       "Factory, Origem, Motorista) VALUES (?, ?, -1, ?, ?, ?, ?)"_s,
                    {qint64(++movimento), codigo, HostilOuNulo(rng), HostilOuNulo(rng), HostilOuNulo(rng),
                        HostilOuNulo(rng)});
            }
            vendas << Venda {codigo, valor, movimentos};
        };
        for (int i = 0; i < 24; ++i)
            venda(Codigo(rng, i));
        venda(u""_s);
        // An item without its sale: its code reads as '' and finds the sale
        // above, so its note carries the same total to keep the split unique.
        fx.Run(u"INSERT INTO NotasFiscais_Movimentos (Codigo, ValorTotalDaNota) SELECT 999, ValorTotalDaNota "
               "FROM NotasFiscais_Movimentos WHERE Codigo = ?"_s,
            {qint64(nota)});
        fx.Run(u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (999, 0)"_s, {});
        fx.Run(u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda) VALUES (999, NULL)"_s, {});
        const QString erro = fx.Finish();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    GERAR(script, GerarScriptCentavos(db.Session()));

    QString erro;
    const QStringList instrucoes = Instrucoes(script, erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));

    int esperadas = 0;
    for (const Venda& v : vendas) {
        if (v.total && v.movimentos > 1)
            esperadas += v.movimentos * (v.codigo.toString().isEmpty() ? 2 : 1);
    }
    QVERIFY(esperadas > 10);
    QCOMPARE(instrucoes.size(), esperadas);

    // Each statement's codes are the stored ones, verbatim.
    QHash<qint64, QVariant> vendaDoMovimento;
    for (const QVariantList& row :
        Rows(db.Path(), u"SELECT Código, Código_Venda FROM [Movimentações em Cartões de Crédito]"_s))
        vendaDoMovimento.insert(row.at(0).toLongLong(), row.at(1));
    for (const QString& instrucao : instrucoes) {
        QVariantList valores;
        int literais = 0;
        const QString falha = Confere(instrucao,
            u"UPDATE [Movimentações em Cartões de Crédito] SET Valor = '?' WHERE (Código = '?') AND (Código_Venda = "
            u"'?')",
            valores, literais);
        QVERIFY2(falha.isEmpty(), qPrintable(falha + u"\nInstrução: "_s + instrucao));
        QCOMPARE(literais, 3);
        const QVariant venda = vendaDoMovimento.value(valores.at(1).toString().toLongLong());
        QVERIFY2(valores.at(2).toString() == venda.toString(),
            qPrintable(u"%1 em vez de %2"_s.arg(Mostrar(valores.at(2)), Mostrar(venda))));
    }

    // Applied, every split sale adds up to its total and nothing else moved.
    erro = Aplicar(db, instrucoes);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    for (const Venda& v : vendas) {
        Currency soma;
        int intocados = 0;
        const QList<QVariantList> linhas = Rows(
            db.Path(), u"SELECT Valor, Código_Venda FROM [Movimentações em Cartões de Crédito] ORDER BY Código"_s);
        for (const QVariantList& row : linhas) {
            if (!MesmoValor(row.at(1), v.codigo))
                continue;
            const Currency valor = Currency::FromVariant(row.at(0));
            if (valor == Currency::FromTicks(-Currency::Scale))
                ++intocados;
            else
                soma = Currency::FromTicks(soma.Ticks() + valor.Ticks());
        }
        const QString qual = Mostrar(v.codigo);
        if (v.total && v.movimentos > 1) {
            QVERIFY2(intocados == 0, qPrintable(qual));
            QVERIFY2(soma == *v.total, qPrintable(qual + u": "_s + soma.ToString()));
        } else {
            QVERIFY2(intocados == v.movimentos, qPrintable(qual));
        }
    }

    CONFERE_SQLFLUFF(script, (QHash<QString, int> {{u"update_statement"_s, esperadas}}));
}

// Duplicated notes whose numbers, models, series and access keys are hostile:
// the script holds only codes, three lines per return to remove.
void TstHostil::duplicidadeNF()
{
    QRandomGenerator rng(20260302);
    TestDatabase db;

    int esperados = 0;
    QHash<qint64, int> blocosDaNota; // expected blocks per note code
    QList<qint64> empresas;
    {
        Fixture fx(db.Path());
        for (qint64 e = 1, n = rng.bounded(1, 3); e <= n; ++e) {
            fx.Run(u"INSERT INTO Empresa (IDEmpresa, Nome) VALUES (?, ?)"_s, {e, HostilOuNulo(rng)});
            empresas << e;
        }
        // Models 1 to 3 hold digits; 4 to 6 hostile Modelo or Serie.
        struct Modelo {
            QString modelo, serie;
            bool limpo;
        };
        QList<Modelo> modelos;
        const QStringList modelosLimpos = {u"55"_s, u"65"_s, u"1"_s};
        const QStringList seriesLimpas = {u"1"_s, u"001"_s, u"12"_s, u"0"_s, u"7  "_s};
        for (int m = 1; m <= 6; ++m) {
            Modelo modelo;
            modelo.limpo = m <= 3;
            modelo.modelo = modelosLimpos.at(rng.bounded(int(modelosLimpos.size())));
            modelo.serie = seriesLimpas.at(rng.bounded(int(seriesLimpas.size())));
            QVariant campoModelo = modelo.modelo, campoSerie = modelo.serie;
            if (!modelo.limpo) {
                if (rng.bounded(2))
                    campoModelo = HostilOuNulo(rng);
                else
                    campoSerie = HostilOuNulo(rng);
            }
            fx.Run(u"INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) VALUES (?, ?, ?, ?)"_s,
                {qint64(m), HostilOuNulo(rng), campoModelo, campoSerie});
            modelos << modelo;
        }

        const auto chave = [](const Modelo& m, qint64 numero) {
            return u"35260312345678000195"_s + m.modelo.trimmed().rightJustified(2, u'0')
                + m.serie.trimmed().rightJustified(3, u'0') + QString::number(numero).rightJustified(9, u'0')
                + u"1482139570"_s;
        };

        qint64 nota = 0;
        qint64 retorno = 0;
        for (int g = 0; g < 12; ++g) {
            // The group's model: a real one, or a hostile code that joins none.
            const int m = rng.bounded(8);
            const bool modeloReal = m < 6;
            const QVariant codigoModelo = modeloReal ? QVariant(qint64(m + 1)) : QVariant(Codigo(rng, 1000 + g));
            // The group's number: digits, or hostile text in the INTEGER column.
            const bool numeroInteiro = rng.bounded(3) != 0;
            const qint64 numero = 1000 + g * 7919;
            const QVariant campoNumero
                = numeroInteiro ? QVariant(numero) : (g == 0 ? QVariant(u""_s) : Codigo(rng, 2000 + g));
            for (int i = 0; i < 2; ++i) {
                ++nota;
                fx.Run(u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, "
                       "DataHora_Movimento, ValorTotalDaNota) VALUES (?, ?, ?, ?, ?)"_s,
                    {nota, codigoModelo, campoNumero,
                        u"2026-03-%1T10:00:00"_s.arg(rng.bounded(1, 32), 2, 10, QChar(u'0')),
                        rng.bounded(2) ? QVariant(NumeroNota(rng)) : HostilOuNulo(rng)});
                for (int r = rng.bounded(3); r > 0; --r) {
                    const bool certa = modeloReal && modelos.at(m).limpo && numeroInteiro && rng.bounded(2);
                    QVariant campoChave;
                    if (certa)
                        campoChave = chave(modelos.at(m), numero);
                    else if (modeloReal && modelos.at(m).limpo && numeroInteiro && rng.bounded(2))
                        campoChave = chave(modelos.at(m), numero + 1);
                    else
                        campoChave = HostilOuNulo(rng);
                    QVariant xml;
                    if (rng.bounded(2))
                        xml = qCompress(Hostil(rng).toUtf8()).mid(4);
                    fx.Run(u"INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso, T009_XML_Zip) "
                           "VALUES (?, ?, ?, ?)"_s,
                        {++retorno, nota, campoChave, xml});
                    if (modeloReal && !certa) {
                        esperados += int(empresas.size());
                        blocosDaNota[nota] += int(empresas.size());
                    }
                }
            }
        }
        // Notes outside the month, or with no date or no number, are not examined.
        for (int i = 0; i < 3; ++i) {
            ++nota;
            fx.Run(u"INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, "
                   "DataHora_Movimento) VALUES (?, 1, ?, ?), (?, 1, ?, ?)"_s,
                {nota, i == 2 ? QVariant() : QVariant(qint64(7 + i)),
                    i == 0 ? QVariant(u"2026-04-01T00:00:00"_s) : QVariant(), nota + 100,
                    i == 2 ? QVariant() : QVariant(qint64(7 + i)),
                    i == 0 ? QVariant(u"2026-02-28T23:59:59"_s) : QVariant()});
            fx.Run(u"INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso) VALUES (?, ?, ?)"_s,
                {++retorno, nota, HostilOuNulo(rng)});
        }
        const QString erro = fx.Finish();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    GERAR(script, GerarScriptDuplicidadeNF(db.Session(), [](QString& primeiroDia, QString& ultimoDia) {
        Periodo::ObterIntervaloPeriodo(u"03/2026"_s, primeiroDia, ultimoDia);
    }));

    QString erro;
    const QStringList instrucoes = Instrucoes(script, erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    QVERIFY(esperados > 5);
    QCOMPARE(instrucoes.size(), 3 * esperados);

    QHash<qint64, int> blocos;
    for (qsizetype i = 0; i + 2 < instrucoes.size(); i += 3) {
        QCOMPARE(instrucoes.at(i), QString(91, u'-'));
        QVariantList apagar, executar;
        int literais = 0;
        QString falha
            = Confere(instrucoes.at(i + 1), u"DELETE FROM T009_Nfe_Retornos WHERE T009_IDNF = ?", apagar, literais);
        QVERIFY2(falha.isEmpty(), qPrintable(falha + u"\nInstrução: "_s + instrucoes.at(i + 1)));
        QCOMPARE(literais, 0);
        falha = Confere(instrucoes.at(i + 2), u"EXECUTE @RC = [dbo].[_NF_ExclusaoSolicitacao] ?,?", executar, literais);
        QVERIFY2(falha.isEmpty(), qPrintable(falha + u"\nInstrução: "_s + instrucoes.at(i + 2)));
        QCOMPARE(literais, 0);
        QCOMPARE(executar.at(0), apagar.at(0));
        QVERIFY(empresas.contains(qint64(executar.at(1).toDouble())));
        ++blocos[qint64(apagar.at(0).toDouble())];
    }
    QCOMPARE(blocos, blocosDaNota);

    CONFERE_SQLFLUFF(
        script, (QHash<QString, int> {{u"delete_statement"_s, esperados}, {u"execute_script_statement"_s, esperados}}));
}

// Card payments whose descriptions, card names, account plans, sale, register
// and employee codes are hostile: every INSERT keeps its 36 values, and once
// applied stores them as they were read.
void TstHostil::faltaRegistroCartoes()
{
    QRandomGenerator rng(20260303);
    TestDatabase db;

    struct Pagamento {
        QVariant venda, caixa, funcionario;
        qint64 cartao = 0; // the card its description names; 0 when it names none for sure
        QString data, vencimento;
        Currency valor;
    };
    QList<Pagamento> pagamentos;
    QHash<qint64, QVariant> planoDoCartao;
    {
        Fixture fx(db.Path());
        // Cards 1 to 6 carry a tagged, lookup-safe name; 7 to 9 null, empty and
        // very long names.
        QStringList nomes;
        for (qint64 c = 1; c <= 9; ++c) {
            QVariant nome;
            if (c <= 6) {
                QString texto;
                do
                    texto = Hostil(rng).left(44);
                while (texto.contains(u" - "_s) || texto.contains(u"KR-POS"_s, Qt::CaseInsensitive)
                    || (!texto.isEmpty() && texto.back().isHighSurrogate()));
                texto = u"{%1}"_s.arg(c) + texto;
                nomes << texto;
                nome = texto;
            } else if (c == 8) {
                nome = u""_s;
            } else if (c == 9) {
                nome = Hostil(rng).leftJustified(4100, u'\'');
            }
            const QVariant plano = c == 2 ? QVariant(u""_s)
                : c == 3                  ? QVariant(Hostil(rng).leftJustified(4001, u';'))
                                          : HostilOuNulo(rng);
            planoDoCartao.insert(c, plano);
            fx.Run(u"INSERT INTO [Cartões de Crédito] (Código, Descrição, Plano_Conta) VALUES (?, ?, ?)"_s,
                {c, nome, plano});
        }

        for (int p = 0; p < 16; ++p) {
            Pagamento pg;
            pg.venda = Codigo(rng, p);
            pg.caixa = rng.bounded(3) ? QVariant(Codigo(rng, 500 + p)) : HostilOuNulo(rng);
            const bool certo = rng.bounded(4) != 0;
            QVariant historico, data, valor;
            if (certo) {
                pg.cartao = rng.bounded(1, 7);
                historico = nomes.at(pg.cartao - 1);
                const QDateTime quando(QDate {2020 + rng.bounded(10), rng.bounded(1, 13), rng.bounded(1, 29)},
                    QTime {
                        rng.bounded(24), rng.bounded(60), rng.bounded(60), rng.bounded(2) ? rng.bounded(1, 1000) : 0},
                    Qt::UTC);
                const QString formato = quando.time().msec() ? u"yyyy-MM-ddTHH:mm:ss.zzz"_s : u"yyyy-MM-ddTHH:mm:ss"_s;
                pg.data = quando.toString(formato);
                pg.vencimento = quando.addDays(1).toString(formato);
                data = pg.data;
                const QString texto
                    = u"%1.%2"_s.arg(rng.bounded(-1000, 100000)).arg(rng.bounded(10000), 4, 10, QChar(u'0'));
                pg.valor = *Currency::TryFromText(texto);
                valor = texto;
            } else {
                // No card by that name, or no readable date or amount.
                historico = HostilOuNulo(rng);
                data = rng.bounded(2) ? HostilOuNulo(rng) : QVariant(u"2026-03-05T10:00:00"_s);
                valor = rng.bounded(2) ? HostilOuNulo(rng) : QVariant(u"1.5"_s);
            }
            const qint64 nota = p + 1;
            fx.Run(u"INSERT INTO T008_Nfe_Solicitacoes (T008_IDNF, T008_Tipo) VALUES (?, ?)"_s,
                {nota, qint64(rng.bounded(2) ? 0 : 11)});
            fx.Run(u"INSERT INTO NotasFiscais_Itens (Codigo_NF, Codigo_Venda, Descrição) VALUES (?, ?, ?)"_s,
                {nota, pg.venda, HostilOuNulo(rng)});
            fx.Run(u"INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (IDCaixa, IDECF, IDVenda, "
                   "T011_DataHoraMovimento, T011_FormaDePagto, T011_Historico, T011_Valor, T011_Percentual) "
                   "VALUES (?, ?, ?, ?, 'Cartão', ?, ?, ?)"_s,
                {pg.caixa, HostilOuNulo(rng), pg.venda, data, historico, valor, HostilOuNulo(rng)});
            if (rng.bounded(4)) {
                pg.funcionario = rng.bounded(2) ? QVariant(qint64(rng.bounded(1, 500))) : HostilOuNulo(rng);
                fx.Run(u"INSERT INTO [Movimentações em Vendas] (Código_Venda, Funcionário) VALUES (?, ?)"_s,
                    {pg.venda, pg.funcionario});
            }
            pagamentos << pg;
        }
        const QString erro = fx.Finish();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    GERAR(script, GerarScriptFaltaRegistroCartoes(db.Session()));

    QString erro;
    const QStringList instrucoes = Instrucoes(script, erro);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));

    const QString modelo = u"INSERT INTO [Movimentações em Cartões de Crédito] ([Cartão],[Código_Venda],"
                           "[Data_Compensado],[Data_Factory],[Data_Movimento],[Data_Vencimento],[Dias_Factory],"
                           "[Factory],[Número_Cupom_Fiscal],[Plano_Conta],[Origem],[Remessa],[Valor],"
                           "[Valor_Juros_Factory],[Valor_Líquido_Factory],[IsSelecionar],[Conta_Corrente],"
                           "[Plano_Conta_Juros],[T006_ID],[Placa],[KM],[Motorista],[Media],[Carro],[Peso],[IsParcela],"
                           "[IDGestao],[CodigoNSU],[CodigoAUT],[NumParcela],[IDFuncionario],[IsPDVChecked],"
                           "[TaxaAplicada],[TaxaAdiantamento],[DataConciliacao],[IDCaixa]) "
                           "VALUES(?,?,NULL,NULL,'?','?',NULL,NULL,'0','?','VENDA','0','?','0','0','0',NULL,NULL,NULL,"
                           "NULL,'0',NULL,'0',NULL,NULL,'0',NULL,'0','0','1','?','0','0','0',NULL,?)"_s;
    for (const QString& instrucao : instrucoes) {
        QVariantList valores;
        int literais = 0;
        const QString falha = Confere(instrucao, modelo, valores, literais);
        QVERIFY2(falha.isEmpty(), qPrintable(falha + u"\nInstrução: "_s + instrucao.left(2000)));
        // 20 literals of its own, plus the bare codes written as text.
        int textos = 0;
        for (const int i : {0, 1, 7})
            textos += valores.at(i).metaType().id() == QMetaType::QString;
        QCOMPARE(literais, 20 + textos);
    }

    // Applied: one new row per statement, each holding its payment's and its
    // card's values verbatim.
    erro = Aplicar(db, instrucoes);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    const QList<QVariantList> linhas = Rows(db.Path(),
        u"SELECT Cartão, Código_Venda, Plano_Conta, IDFuncionario, IDCaixa, Valor, Data_Movimento, "
        "Data_Vencimento FROM [Movimentações em Cartões de Crédito] ORDER BY Código"_s);
    QCOMPARE(linhas.size(), instrucoes.size());
    QSet<int> vistos;
    int certos = 0;
    for (const QVariantList& linha : linhas) {
        int p = 0;
        while (p < pagamentos.size() && !MesmoValor(pagamentos.at(p).venda, linha.at(1)))
            ++p;
        QVERIFY2(p < pagamentos.size(), qPrintable(u"venda desconhecida: "_s + Mostrar(linha.at(1))));
        QVERIFY2(!vistos.contains(p), qPrintable(u"pagamento repetido: "_s + Mostrar(linha.at(1))));
        vistos.insert(p);
        const Pagamento& pg = pagamentos.at(p);
        const qint64 cartao = linha.at(0).toLongLong();
        const QVariant plano = planoDoCartao.value(cartao);
        const auto confere = [&](const char* campo, const QVariant& lido, const QVariant& esperado) {
            if (!MesmoValor(lido, esperado)) {
                qWarning().noquote() << campo << Mostrar(lido) << u"em vez de"_s << Mostrar(esperado);
                return false;
            }
            return true;
        };
        QVERIFY(confere("Plano_Conta", linha.at(2), plano.isNull() ? QVariant(u""_s) : plano));
        QVERIFY(confere("IDFuncionario", linha.at(3), pg.funcionario.isNull() ? QVariant(u""_s) : pg.funcionario));
        QVERIFY(confere("IDCaixa", linha.at(4), pg.caixa));
        if (pg.cartao != 0) {
            ++certos;
            QCOMPARE(cartao, pg.cartao);
            QCOMPARE(Currency::FromVariant(linha.at(5)), pg.valor);
            QCOMPARE(linha.at(6).toString(), pg.data);
            QCOMPARE(linha.at(7).toString(), pg.vencimento);
        }
    }
    int esperadosCertos = 0;
    for (const Pagamento& pg : pagamentos)
        esperadosCertos += pg.cartao != 0;
    QCOMPARE(certos, esperadosCertos);
    QVERIFY(certos > 5);

    CONFERE_SQLFLUFF(script, (QHash<QString, int> {{u"insert_statement"_s, int(instrucoes.size())}}));
}

QTEST_GUILESS_MAIN(TstHostil)
#include "tst_hostil.moc"
