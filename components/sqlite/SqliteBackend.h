#pragma once

#include "SessionBackend.h"

#include <QString>

#include <atomic>

struct sqlite3;

// A SQLite database file, opened and read with the sqlite3 API. Statements are
// translated from T-SQL; the API gives each column's declared type, so
// DATE/TIME columns come back as date-times and MONEY/DECIMAL/NUMERIC ones as
// numbers.
class SqliteBackend : public SessionBackend
{
public:
    // Opens an existing database file; a missing or unreadable one throws.
    explicit SqliteBackend(const QString& path);
    ~SqliteBackend() override;

    std::unique_ptr<Recordset> Query(const QString& tsql) override;
    void Close() override;
    // sqlite3_interrupt stops the running statement; the flag catches a
    // cancel that comes between statements, which the interrupt would miss.
    void Cancel() override;
    void ClearCancel() override { m_cancelled.store(false); }

    // Runs statements already in SQLite's dialect (one or more; the rows of
    // the last one that returns columns are kept).
    std::unique_ptr<Recordset> QueryNative(const QString& sql);

private:
    [[noreturn]] void ThrowCancelled();

    sqlite3* m_db = nullptr;
    std::atomic<bool> m_cancelled = false;
};
