#pragma once

#include "Currency.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>

#include <optional>

// Seeded hostile data: rows whose text fields hold what cashiers type and XML
// imports bring (quotes, brackets, comment markers, line breaks, hints, other
// alphabets, empty and very long texts, nulls), written into an embedded
// database for each generator. The same seed always gives the same rows, so
// every suite that reads them sees the same data. Each builder returns empty
// text, or what went wrong.
namespace HostilData {

// A sale of the cents data.
struct VendaCentavos {
    QVariant codigo;
    std::optional<Currency> total; // nothing: null or text total, left untouched
    int movimentos;
};
QString Centavos(const QString& path, QList<VendaCentavos>& vendas);

// What the duplicated-notes data (March 2026) must give.
struct RetornosDuplicidade {
    int esperados = 0;
    QHash<qint64, int> blocosDaNota; // expected blocks per note code
    QList<qint64> empresas;
};
QString DuplicidadeNF(const QString& path, RetornosDuplicidade& retornos);

// A card payment of the missing-records data.
struct PagamentoCartao {
    QVariant venda, caixa, funcionario;
    qint64 cartao = 0; // the card its description names; 0 when it names none for sure
    QString data, vencimento;
    Currency valor;
};
QString FaltaRegistroCartoes(const QString& path, QList<PagamentoCartao>& pagamentos,
                             QHash<qint64, QVariant>& planoDoCartao);

} // namespace HostilData
