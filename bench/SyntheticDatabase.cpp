#include "SyntheticDatabase.h"

#include "ComponentError.h"
#include "DatabaseSession.h"
#include "DemoDatabase.h"
#include "SqliteFunctions.h"

#include <QByteArray>
#include <QDate>
#include <QFile>

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform and library
// (std:: distributions are not).
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }

    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    qint64 Below(qint64 n) { return qint64(Next() % std::uint64_t(n)); }
    qint64 Between(qint64 low, qint64 high) { return low + Below(high - low + 1); }
    bool Percent(int p) { return Below(100) < p; }

private:
    std::uint64_t m_state;
};

struct Card {
    int code;
    const char* name;
    const char* account;
};

constexpr std::array<Card, 11> Cards = {{
    {1, "VISA CRÉDITO", "1.1.03.001"},
    {2, "VISA DÉBITO", "1.1.03.002"},
    {3, "MASTERCARD CRÉDITO", "1.1.03.003"},
    {4, "MASTERCARD DÉBITO", "1.1.03.004"},
    {5, "ELO CRÉDITO", "1.1.03.005"},
    {6, "ELO DÉBITO", "1.1.03.006"},
    {7, "KRPOS HIPERCARD", "1.1.03.007"},
    {8, "CABAL DÉBITO", "1.1.03.008"},
    {9, "AMERICAN EXPRESS", "1.1.03.009"},
    {10, "D'ÁVILA CARD", "1.1.03.010"},
    {11, "SOROCRED", "1.1.03.011"},
}};

// How a card payment's description reads on the POS, and so how the missing
// records correction finds its card.
std::string CardDescription(Random& random, const Card& card)
{
    const qint64 r = random.Below(100);
    if (r < 55)
        return card.name; // found at the first lookup
    if (r < 65) {
        // Case and accents differ: the collation still finds it.
        static constexpr std::array<const char*, 4> plain
            = {"visa credito", "Mastercard Debito", "elo credito", "Cabal debito"};
        return plain[std::size_t(random.Below(qint64(plain.size())))];
    }
    if (r < 82) {
        // "NAME  [..]": found at the second lookup, on the name alone.
        static constexpr std::array<const char*, 3> extra = {"  [3x sem juros]", " [parcelado loja]", "[TEF]"};
        return std::string(card.name) + extra[std::size_t(random.Below(qint64(extra.size())))];
    }
    if (r < 89)
        return "KR-POS Hipercard"; // REPLACE in the query turns it into the register's name
    if (r < 95)
        return "MASTERCARD - DÉBITO";
    // Cards the register doesn't know: two lookups, no statement.
    return random.Percent(50) ? "CARTÃO PRESENTE" : "VALE REFEIÇÃO VR";
}

// The 44-digit NF-e access key with its modulo-11 check digit.
std::string AccessKey(int month, int model, int series, qint64 number, qint64 code)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "3524%02d12345678000195%02d%03d%09lld1%08lld", month, model, series,
        static_cast<long long>(number % 1000000000), static_cast<long long>(code % 100000000));
    int sum = 0;
    int weight = 2;
    for (int i = 42; i >= 0; --i) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    const int check = rest < 2 ? 0 : 11 - rest;
    std::string key(digits, 43);
    key += char('0' + check);
    return key;
}

// The authorised XML as the back-office stores it: zlib data.
QByteArray ZippedXml(
    const std::string& key, int model, int series, qint64 number, const std::string& dateTime, qint64 cents)
{
    char xml[1024];
    const int size = std::snprintf(xml, sizeof xml,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe%s\" "
        "versao=\"4.00\"><ide><cUF>35</cUF><mod>%02d</mod><serie>%d</serie><nNF>%lld</nNF><dhEmi>%s-03:00</dhEmi>"
        "<tpNF>1</tpNF></ide><emit><CNPJ>12345678000195</CNPJ><xNome>Supermercado Boa Vizinhança Ltda</xNome>"
        "</emit><total><ICMSTot><vNF>%lld.%02lld</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\">"
        "<infProt><tpAmb>1</tpAmb><chNFe>%s</chNFe><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
        "</infProt></protNFe></nfeProc>",
        key.c_str(), model, series, static_cast<long long>(number), dateTime.c_str(),
        static_cast<long long>(cents / 100), static_cast<long long>(cents % 100), key.c_str());
    // qCompress puts the length in 4 bytes before the zlib stream.
    return qCompress(reinterpret_cast<const uchar*>(xml), size, 6).mid(4);
}

class Connection
{
public:
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            Fail(u"open"_s);
        RegisterSqliteFunctions(m_db);
    }
    ~Connection()
    {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(QString::fromUtf8(sql));
    }

    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            Fail(QString::fromUtf8(sql));
        m_statements.push_back(statement);
        return statement;
    }

    // Binds the values in order (a null pointer or nullopt binds NULL) and runs it.
    template <typename... Values> void Insert(sqlite3_stmt* statement, const Values&... values)
    {
        int index = 0;
        (Bind(statement, ++index, values), ...);
        if (sqlite3_step(statement) != SQLITE_DONE)
            Fail(QString::fromUtf8(sqlite3_sql(statement)));
        sqlite3_reset(statement);
    }

private:
    void Bind(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }
    void Bind(sqlite3_stmt* s, int i, qint64 v) { sqlite3_bind_int64(s, i, v); }
    void Bind(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
    void Bind(sqlite3_stmt* s, int i, const char* v)
    {
        if (v)
            sqlite3_bind_text(s, i, v, -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s, i);
    }
    void Bind(sqlite3_stmt* s, int i, const std::string& v)
    {
        sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }
    void Bind(sqlite3_stmt* s, int i, const QByteArray& v)
    {
        sqlite3_bind_blob(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    void Bind(sqlite3_stmt* s, int i, std::nullptr_t) { sqlite3_bind_null(s, i); }

    [[noreturn]] void Fail(const QString& what)
    {
        throw ComponentError(u"Banco sintético: %1: %2"_s.arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

std::string DateTimeText(const QDate& date, qint64 secondsOfDay)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld", date.year(), date.month(), date.day(),
        static_cast<long long>(secondsOfDay / 3600), static_cast<long long>(secondsOfDay / 60 % 60),
        static_cast<long long>(secondsOfDay % 60));
    return text;
}

double Money(qint64 cents)
{
    return double(cents) / 100.0;
}

} // namespace

QString BenchmarkMonth()
{
    return u"03/2024"_s;
}

SyntheticDatabaseStats BuildSyntheticDatabase(const QString& path, qint64 sales, std::uint64_t seed)
{
    DemoDatabase::Create(path, false);

    SyntheticDatabaseStats stats;
    stats.sales = sales;
    Random random(seed);
    Connection db(path);
    db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");

    db.Exec("INSERT INTO Empresa (IDEmpresa, Nome) VALUES (1, 'Supermercado Boa Vizinhança Ltda'), "
            "(2, 'Boa Vizinhança Filial Centro'), (3, 'Boa Vizinhança Atacado')");
    db.Exec("INSERT INTO [Modelo - Notas Fiscais] (Código, Descrição, Modelo, Serie) VALUES "
            "(1, 'Nota Fiscal Eletrônica', '55', '1'), (2, 'Nota Fiscal de Consumidor Eletrônica', '65', '1'), "
            "(3, 'Nota Fiscal de Consumidor Eletrônica', '65', '2')");
    sqlite3_stmt* insertCard
        = db.Prepare("INSERT INTO [Cartões de Crédito] (Código, Descrição, Plano_Conta) VALUES (?, ?, ?)");
    for (const Card& card : Cards)
        db.Insert(insertCard, card.code, card.name, card.account);

    sqlite3_stmt* insertNote = db.Prepare(
        "INSERT INTO NotasFiscais_Movimentos (Codigo, Codigo_Modelo, Numero_Nota_Fiscal, DataHora_Movimento, "
        "ValorTotalDaNota) VALUES (?, ?, ?, ?, ?)");
    sqlite3_stmt* insertItem = db.Prepare(
        "INSERT INTO NotasFiscais_Itens (Codigo, Codigo_NF, Codigo_Venda, Descrição, Valor) VALUES (?, ?, ?, ?, ?)");
    sqlite3_stmt* insertRequest = db.Prepare(
        "INSERT INTO T008_Nfe_Solicitacoes (T008_ID, T008_IDNF, T008_Tipo, T008_DataHora) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* insertReturn = db.Prepare(
        "INSERT INTO T009_Nfe_Retornos (T009_ID, T009_IDNF, T009_ChaveAcesso, T009_XML_Zip) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* insertPayment = db.Prepare(
        "INSERT INTO T011_ImagemDosMeiosDePagtoUtilizados (T011_ID, IDCaixa, IDECF, IDVenda, T011_CCF, T011_COO, "
        "T011_DataHoraMovimento, T011_FormaDePagto, T011_GNF, T011_Historico, T011_IsEstornado, T011_Percentual, "
        "T011_Valor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
    sqlite3_stmt* insertSaleMovement = db.Prepare("INSERT INTO [Movimentações em Vendas] (Código, Código_Venda, "
                                                  "Funcionário, Data, Valor) VALUES (?, ?, ?, ?, ?)");
    sqlite3_stmt* insertCardMovement = db.Prepare(
        "INSERT INTO [Movimentações em Cartões de Crédito] (Código, Cartão, Código_Venda, Data_Movimento, "
        "Data_Vencimento, Número_Cupom_Fiscal, Plano_Conta, Origem, Remessa, Valor, Valor_Juros_Factory, "
        "Valor_Líquido_Factory, IsSelecionar, KM, Media, IsParcela, CodigoNSU, CodigoAUT, NumParcela, IDFuncionario, "
        "IsPDVChecked, TaxaAplicada, TaxaAdiantamento, IDCaixa) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'VENDA', 0, ?, 0, ?, 0, 0, 0, ?, ?, ?, ?, ?, 1, 2.5, 0, ?)");

    static constexpr std::array<const char*, 6> products = {"Arroz tipo 1 5 kg", "Feijão carioca 1 kg",
        "Café torrado e moído 500 g", "Óleo de soja 900 ml", "Leite integral 1 L", "Sabão em pó 1 kg"};
    static constexpr std::array<int, 3> seriesOfModel = {1, 1, 2};
    static constexpr std::array<int, 3> modelNumber = {55, 65, 65};

    const QDate firstDay(2024, 1, 1);
    constexpr qint64 Days = 182; // January to June
    std::array<qint64, 3> lastNumber = {0, 0, 0};
    qint64 noteId = 0, itemId = 0, requestId = 0, returnId = 0, paymentId = 0, cardMovementId = 0;

    const auto addReturn = [&](qint64 idNf, const char* key, int model, int series, qint64 number,
                               const std::string& when, qint64 cents) {
        const std::string xmlKey = key ? std::string(key) : AccessKey(1, model, series, number, idNf);
        db.Insert(insertReturn, ++returnId, idNf, key, ZippedXml(xmlKey, model, series, number, when, cents));
    };

    for (qint64 sale = 1; sale <= sales; ++sale) {
        const QDate day = firstDay.addDays((sale - 1) * Days / sales);
        const qint64 second = random.Between(8 * 3600, 21 * 3600);
        const std::string when = DateTimeText(day, second);
        const int modelCode = int(random.Percent(30) ? 1 : random.Percent(80) ? 2 : 3);
        const int model = modelNumber[std::size_t(modelCode - 1)];
        const int series = seriesOfModel[std::size_t(modelCode - 1)];
        const qint64 number = ++lastNumber[std::size_t(modelCode - 1)];
        const qint64 cents = random.Between(500, 80000);
        const int register_ = int(random.Between(1, 8));
        const int employee = int(random.Between(1, 40));

        const qint64 note = ++noteId;
        db.Insert(insertNote, note, modelCode, number, when, Money(cents));

        // Items: most notes have one line, some two or three.
        const int items = random.Percent(80) ? 1 : random.Percent(75) ? 2 : 3;
        qint64 left = cents;
        for (int k = 0; k < items; ++k) {
            const qint64 value = k + 1 == items ? left : left / (items - k);
            left -= value;
            db.Insert(insertItem, ++itemId, note, sale, products[std::size_t(random.Below(qint64(products.size())))],
                Money(value));
        }

        // Requests: issue (0) and contingency (11) are the types whose card
        // payments need a movement record; 1, 2 and 3 are other requests.
        const qint64 r = random.Below(100);
        const int type = r < 45 ? 0 : r < 60 ? 11 : r < 80 ? 1 : r < 90 ? 2 : 3;
        db.Insert(insertRequest, ++requestId, note, type, when);
        if (random.Percent(3))
            db.Insert(insertRequest, ++requestId, note, 2, when);

        // The authorised return, with a key that matches the note (a few don't).
        if (random.Percent(95)) {
            const std::string key = random.Percent(2) ? AccessKey(day.month(), model, series, number + 7, note)
                                                      : AccessKey(day.month(), model, series, number, note);
            addReturn(note, key.c_str(), model, series, number, when, cents);
        }

        // Payments.
        if (random.Percent(70)) {
            const Card& card = Cards[std::size_t(random.Below(qint64(Cards.size())))];
            const bool withCash = random.Percent(10);
            const qint64 cash = withCash ? cents / 4 : 0;
            const qint64 onCard = cents - cash;
            db.Insert(insertPayment, ++paymentId, register_, 1, sale, 100 + sale % 900, 10000 + sale, when, "Cartão",
                sale % 500, CardDescription(random, card), withCash ? 75.0 : 100.0, Money(onCard));
            if (withCash)
                db.Insert(insertPayment, ++paymentId, register_, 1, sale, 100 + sale % 900, 10000 + sale, when,
                    "Dinheiro", sale % 500, "DINHEIRO", 25.0, Money(cash));

            // Card movements: one for most, 2-3 instalments for some, up to ten
            // for a few (the cents case), none for a few (the missing records).
            const qint64 m = random.Below(100);
            const int movements = m < 4 ? 0
                : m < 70                ? 1
                : m < 90                ? int(random.Between(2, 3))
                                        : int(random.Between(4, 10));
            for (int k = 0; k < movements; ++k) {
                const qint64 part = onCard / movements; // the cents lost here are what the correction restores
                const std::string due = DateTimeText(day.addDays(30 * (k + 1)), 0);
                char nsu[16];
                std::snprintf(nsu, sizeof nsu, "%08lld", static_cast<long long>(cardMovementId % 100000000));
                db.Insert(insertCardMovement, ++cardMovementId, card.code, sale, when, due, 10000 + sale, card.account,
                    Money(part), Money(part * 975 / 1000), movements > 1 ? 1 : 0, nsu, nsu + 2, k + 1, employee,
                    register_);
            }
        } else {
            db.Insert(insertPayment, ++paymentId, register_, 1, sale, 100 + sale % 900, 10000 + sale, when,
                random.Percent(60) ? "Dinheiro" : "PIX", sale % 500, random.Percent(60) ? "DINHEIRO" : "PIX", 100.0,
                Money(cents));
        }

        db.Insert(insertSaleMovement, sale, sale, employee, when, Money(cents));

        // A note re-imported from its XML later the same day: same model and
        // number. Its key matches for some, not for others, or is missing.
        // One sale in 33, exactly, so that the duplicates of a month grow in
        // proportion to N and the linear-cost comparison sees the same share.
        if (sale % 33 == 0) {
            const qint64 copy = ++noteId;
            ++stats.duplicatedNotes;
            const std::string later = DateTimeText(day, qMin<qint64>(second + random.Between(60, 3 * 3600), 86399));
            db.Insert(insertNote, copy, modelCode, number, later, Money(cents));
            const qint64 k = random.Below(100);
            if (k < 50) {
                const std::string key = AccessKey(day.month(), model, series, number, copy);
                addReturn(copy, key.c_str(), model, series, number, later, cents);
            } else if (k < 90) {
                const std::string key = AccessKey(day.month(), model, series + 1, number, copy);
                addReturn(copy, key.c_str(), model, series, number, later, cents);
            } else {
                addReturn(copy, nullptr, model, series, number, later, cents);
            }
        }
    }
    db.Exec("COMMIT");

    stats.notes = noteId;
    stats.items = itemId;
    stats.requests = requestId;
    stats.returns = returnId;
    stats.payments = paymentId;
    stats.cardMovements = cardMovementId;
    return stats;
}
