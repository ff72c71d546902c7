#pragma once

#include <QString>

#include <cstdint>

// What a synthetic back-office database holds, row counts per table.
struct SyntheticDatabaseStats {
    qint64 sales = 0;
    qint64 notes = 0; // NotasFiscais_Movimentos, duplicates included
    qint64 duplicatedNotes = 0;
    qint64 items = 0;
    qint64 requests = 0;
    qint64 returns = 0;
    qint64 payments = 0;
    qint64 cardMovements = 0;
};

// Writes a back-office database of `sales` sales at `path`: the embedded schema
// (with its indexes) and rows drawn from a seeded generator, so the same
// arguments always give the same rows. Sales are spread over January to June
// 2024; BenchmarkMonth() holds a sixth of them. Throws ComponentError.
SyntheticDatabaseStats BuildSyntheticDatabase(const QString& path, qint64 sales, std::uint64_t seed);

// The month the duplicated-notes correction is run for, as the window offers it.
QString BenchmarkMonth();
