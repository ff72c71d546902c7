#pragma once

#include "SessionBackend.h"

#include <QString>

// A database reached through ODBC (Qt's QODBC driver): SQL Server in the
// field. Each result is read whole before Query returns, because SQL Server
// without MARS refuses a second statement while a forward-only result is open,
// and the generators run inner queries with the outer recordset on its row.
class OdbcBackend : public SessionBackend
{
public:
    explicit OdbcBackend(const QString& connectionString);
    ~OdbcBackend() override;

    std::unique_ptr<Recordset> Query(const QString& tsql) override;
    void Close() override;

    // The DBMS name the driver reports (SQL_DBMS_NAME).
    const QString& DbmsName() const { return m_dbmsName; }

private:
    QString m_connectionName;
    QString m_dbmsName;
    bool m_translate = false; // a SQLite database behind the ODBC driver
};

// The connection string with any password replaced by asterisks.
QString MaskPassword(const QString& connectionString);
