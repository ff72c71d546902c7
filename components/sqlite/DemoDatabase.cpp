#include "DemoDatabase.h"

#include "ComponentError.h"
#include "SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QString ReadResource(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw ComponentError(u"Recurso interno ausente: %1"_s.arg(name));
    return QString::fromUtf8(file.readAll());
}

void Execute(sqlite3* db, const QString& sql, const QString& what)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw ComponentError(u"Falha ao criar o banco de demonstração (%1): %2"_s.arg(what, message));
    }
}

} // namespace

namespace DemoDatabase {

QString Ensure()
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(dataDir).filePath(u"demo.sqlite"_s);
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(dataDir))
            throw ComponentError(u"Não foi possível criar a pasta %1"_s.arg(dataDir));
        Create(path, true);
    }
    return path;
}

void Create(const QString& path, bool withDemoData)
{
    const QString building = path + u".building"_s;
    QFile::remove(building);
    sqlite3* db = nullptr;
    // SQLite takes file names in UTF-8, on Windows too, where the local 8-bit
    // encoding would break a profile such as C:\Users\João.
    if (sqlite3_open_v2(building.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sem memória");
        sqlite3_close(db);
        throw ComponentError(u"Não foi possível criar %1: %2"_s.arg(building, message));
    }
    try {
        RegisterSqliteFunctions(db);
        Execute(db, u"BEGIN"_s, u"transação"_s);
        Execute(db, ReadResource(u":/data/schema.sql"_s), u"schema.sql"_s);
        if (withDemoData)
            Execute(db, ReadResource(u":/data/demo.sql"_s), u"demo.sql"_s);
        Execute(db, u"COMMIT"_s, u"transação"_s);
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(building);
        throw;
    }
    sqlite3_close(db);
    QFile::remove(path);
    if (!QFile::rename(building, path))
        throw ComponentError(u"Não foi possível gravar %1"_s.arg(path));
}

} // namespace DemoDatabase
