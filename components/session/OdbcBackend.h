#pragma once

#include "SessionBackend.h"

#include <QString>

#include <functional>

class OdbcStatement;

// A database reached through ODBC (Qt's QODBC driver): SQL Server in the
// field. Each result is read whole before Query returns, because SQL Server
// without MARS refuses a second statement while a forward-only result is open,
// and the generators run inner queries with the outer recordset on its row.
class OdbcBackend : public SessionBackend
{
public:
    using Translator = std::function<QString(const QString& tsql)>;

    // `translate` turns T-SQL into SQLite's dialect; it is used only when the
    // driver reports a SQLite database, which then fails to open without it.
    OdbcBackend(const QString& connectionString, Translator translate);
    ~OdbcBackend() override;

    std::unique_ptr<Recordset> Query(const QString& tsql) override;
    // SQL Server: the statements joined into T-SQL batches, their result sets
    // read back in order, counted against the statements sent.
    std::vector<std::unique_ptr<Recordset>> QueryBatch(const QStringList& tsql) override;
    bool SendsBatches() const override { return !m_translate; }
    void Cancel() override;
    void ClearCancel() override;
    void Close() override;

    // The DBMS name the driver reports (SQL_DBMS_NAME).
    const QString& DbmsName() const { return m_dbmsName; }

private:
    // Sends one batch of the statements [first, end) and appends their results.
    void ReadBatch(const QString& batch, qsizetype first, qsizetype end, const QStringList& tsql,
                   std::vector<std::unique_ptr<Recordset>>& results);
    // Opens a QODBC connection under a new name; returns its SQLHDBC.
    void* Connect(const QString& connectionString);

    QString m_connectionName;
    QString m_dbmsName;
    std::unique_ptr<OdbcStatement> m_statement;
    Translator m_translate; // set for a SQLite database behind the ODBC driver
};

// The connection string with any password replaced by asterisks.
QString MaskPassword(const QString& connectionString);
