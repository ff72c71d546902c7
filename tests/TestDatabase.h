#pragma once

#include "DatabaseSession.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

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

// Opens a session as the window does (mode 3), on `connection` or, when it is
// empty, on the configured database. Throws ComponentError.
void OpenSession(DatabaseSession& session, QString connection = {});

// Runs a SELECT with the call values the generators use. Throws ComponentError.
std::unique_ptr<Recordset> RunQuery(DatabaseSession& session, const QString& sql);

// The message of the ComponentError the action throws; empty when it throws none.
QString ErrorOf(const std::function<void()>& action);

// Splits a script into its lines; every line must end in CR LF.
QStringList ScriptLines(const QString& script);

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
