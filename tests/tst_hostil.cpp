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
#include "HostilData.h"
#include "Sqlfluff.h"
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

// Every row of a native query, with SQLite's own types: qint64, double,
// QString, QByteArray or null.
QList<QVariantList> Rows(const QString& path, const QString& sql)
{
    QList<QVariantList> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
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
    TestDatabase db;

    using Venda = HostilData::VendaCentavos;
    QList<Venda> vendas;
    {
        const QString erro = HostilData::Centavos(db.Path(), vendas);
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    QString script;
    GS_TRY(script = GerarScriptCentavos(db.Session()));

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
    GS_TRY(ApplyScript(db.Session(), instrucoes));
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
    TestDatabase db;

    HostilData::RetornosDuplicidade retornos;
    {
        const QString erro = HostilData::DuplicidadeNF(db.Path(), retornos);
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }
    const int esperados = retornos.esperados;
    const QHash<qint64, int>& blocosDaNota = retornos.blocosDaNota; // expected blocks per note code
    const QList<qint64>& empresas = retornos.empresas;

    QString script;
    GS_TRY(script = GerarScriptDuplicidadeNF(db.Session(), [](QString& primeiroDia, QString& ultimoDia) {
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
    TestDatabase db;

    using Pagamento = HostilData::PagamentoCartao;
    QList<Pagamento> pagamentos;
    QHash<qint64, QVariant> planoDoCartao;
    {
        const QString erro = HostilData::FaltaRegistroCartoes(db.Path(), pagamentos, planoDoCartao);
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    QString script;
    GS_TRY(script = GerarScriptFaltaRegistroCartoes(db.Session()));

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
    GS_TRY(ApplyScript(db.Session(), instrucoes));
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
