#pragma once

#include <QHash>
#include <QString>
#include <QTest>

// An independent T-SQL parser over a script: sqlfluff, which make test
// installs (a missing one fails the test rather than passing it unchecked).

// Parses the script with sqlfluff and counts its segments by kind. Empty text,
// or why that could not be done.
QString Sqlfluff(const QString& script, QHash<QString, int>& contagem);

// Runs sqlfluff over the script and compares the statement counts.
#define CONFERE_SQLFLUFF(script, esperado)                                                                             \
    do {                                                                                                               \
        QHash<QString, int> contagem;                                                                                  \
        const QString falha = Sqlfluff((script), contagem);                                                            \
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
