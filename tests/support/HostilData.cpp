#include "HostilData.h"

#include "DateUtility.h"
#include "SqliteFunctions.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace HostilData {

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
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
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

QString NumeroNota(QRandomGenerator& rng)
{
    return u"%1.%2"_s.arg(rng.bounded(0, 100000)).arg(rng.bounded(0, 100), 2, 10, QChar(u'0'));
}

} // namespace

QString Centavos(const QString& path, QList<VendaCentavos>& vendas)
{
    QRandomGenerator rng(20260301);
    Fixture fx(path);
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
        vendas << VendaCentavos {codigo, valor, movimentos};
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
    return fx.Finish();
}

QString DuplicidadeNF(const QString& path, RetornosDuplicidade& retornos)
{
    QRandomGenerator rng(20260302);
    Fixture fx(path);
    for (qint64 e = 1, n = rng.bounded(1, 3); e <= n; ++e) {
        fx.Run(u"INSERT INTO Empresa (IDEmpresa, Nome) VALUES (?, ?)"_s, {e, HostilOuNulo(rng)});
        retornos.empresas << e;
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
                    retornos.esperados += int(retornos.empresas.size());
                    retornos.blocosDaNota[nota] += int(retornos.empresas.size());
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
    return fx.Finish();
}

QString FaltaRegistroCartoes(const QString& path, QList<PagamentoCartao>& pagamentos,
                             QHash<qint64, QVariant>& planoDoCartao)
{
    QRandomGenerator rng(20260303);
    Fixture fx(path);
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
        PagamentoCartao pg;
        pg.venda = Codigo(rng, p);
        pg.caixa = rng.bounded(3) ? QVariant(Codigo(rng, 500 + p)) : HostilOuNulo(rng);
        const bool certo = rng.bounded(4) != 0;
        QVariant historico, data, valor;
        if (certo) {
            pg.cartao = rng.bounded(1, 7);
            historico = nomes.at(pg.cartao - 1);
            const QDateTime quando = DateUtility::MakeDateTime(
                QDate {2020 + rng.bounded(10), rng.bounded(1, 13), rng.bounded(1, 29)},
                QTime {
                    rng.bounded(24), rng.bounded(60), rng.bounded(60), rng.bounded(2) ? rng.bounded(1, 1000) : 0});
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
    return fx.Finish();
}

} // namespace HostilData
