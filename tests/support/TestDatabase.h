#pragma once

#include "ComponentError.h"
#include "DatabaseSession.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// A fresh embedded database holding the back-office schema and no rows, in a
// temporary folder, with a DatabaseSession opened on it through the same path
// the tool takes (a "sqlite:" connection). Every statement given to Query is
// recorded in Queries().
class TestDatabase
{
public:
    explicit TestDatabase(bool withDemoData = false);
    ~TestDatabase();

    QString Path() const { return m_path; }
    QString Connection() const { return QStringLiteral("sqlite:") + m_path; }

    // Runs fixture statements in SQLite's dialect, on a connection of its own
    // that has the collation and BinaryDecompress registered. Fails the test
    // with SQLite's message on error.
    bool Exec(const QString& sql);
    // The first column of the first row of a native query, or null.
    QVariant Scalar(const QString& sql);

    DatabaseSession& Session();
    QStringList& Queries() { return m_queries; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<DatabaseSession> m_session;
    QStringList m_queries;
};

// Sets (or, with a null value, unsets) an environment variable until the end
// of the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QString& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// This process's environment for a program run in the home `home`: its own
// settings and data folders (so its own demo database), and no connection or
// timeout from the environment.
QProcessEnvironment EnvironmentWithHome(const QTemporaryDir& home);

// The backend of a `_data()` row: the embedded session, or ODBC through
// FreeTDS to the TDS test server on the same file.
enum class Backend { Embedded, Odbc };
Q_DECLARE_METATYPE(Backend)

// Opens a session as the window does (mode 3), on `connection` or, when it is
// empty, on the configured database. Throws ComponentError.
void OpenSession(DatabaseSession& session, QString connection = {});

// Runs a SELECT with the call values the generators use. Throws ComponentError.
std::unique_ptr<Recordset> RunQuery(DatabaseSession& session, const QString& sql);
// The same for a batch: one result per statement. Throws ComponentError.
std::vector<std::unique_ptr<Recordset>> RunBatch(DatabaseSession& session, const QStringList& statements);

// Runs each statement of a script through the session, one at a time, as the
// user runs it on a backup. Throws ComponentError.
void ApplyScript(DatabaseSession& session, const QStringList& statements);
// The same for a whole script's text, as sqlcmd -i runs it on SQL Server:
// the statements are its lines (a line break inside a literal stays in its
// statement); lines holding only a comment are skipped. SET XACT_ABORT ON,
// which SQLite has not, is kept as SQL Server keeps it: from then on, a
// failing statement rolls back the open transaction and ends the script
// (BEGIN and COMMIT TRANSACTION reach SQLite as they are). Throws
// ComponentError with the failing statement's message.
void ApplyScriptText(DatabaseSession& session, const QString& script);

// A value as both sessions must agree on it: numbers by value to 17 digits
// (money and decimals come as exact text over ODBC, as numbers from SQLite),
// date-times to the millisecond, anything else as a script writes it.
QString Comparable(const QVariant& value);
// A result's column names, then each row's Comparable values.
QStringList Table(Recordset& rs);

// The message of the ComponentError the action throws; empty when it throws none.
QString ErrorOf(const std::function<void()>& action);

// A file's bytes written whole, replacing what was there; false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes);
// A file's bytes, or "(sem arquivo)" when it cannot be read.
QByteArray ReadFile(const QString& path);

// The README's code blocks fenced as ```language, in order, as printed.
QStringList ReadmeBlocks(const QString& language);

// Splits a script into its lines; every line must end in CR LF.
QStringList ScriptLines(const QString& script);

// Ten payments' worth of every kind of row, times `vezes`, as SQL for
// TestDatabase::Exec: enough for the generators to send several batches.
// Sales 5000+i; every other one has two card movements; notes pair up by
// number in March 2026.
QString Volume(int vezes);

// Runs an action that must succeed (a query, a generation); on ComponentError
// fails the test with the database's own message, as QVERIFY_SQL prints
// lastError().
#define GS_TRY(...)                                                                                                    \
    do {                                                                                                               \
        try {                                                                                                          \
            __VA_ARGS__;                                                                                               \
        } catch (const ComponentError& gsError) {                                                                      \
            QFAIL(qPrintable(QStringLiteral("ComponentError: ") + gsError.Message()));                                 \
        }                                                                                                              \
    } while (false)

// Compares two long texts and, on a mismatch, shows both in full.
#define GS_COMPARE_TEXT(actual, expected)                                                                    \
    do {                                                                                                     \
        const QString gsActual = (actual);                                                                   \
        const QString gsExpected = (expected);                                                               \
        if (gsActual != gsExpected) {                                                                        \
            qWarning().noquote() << "\n--- actual ---\n" << gsActual << "\n--- expected ---\n" << gsExpected; \
        }                                                                                                    \
        QCOMPARE(gsActual, gsExpected);                                                                      \
    } while (false)
