#include "SqlServerValues.h"

#include "DateUtility.h"
#include "SqliteFunctions.h"
#include "TdsTypes.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace TdsTypes;

namespace {

class Database
{
public:
    explicit Database(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || RegisterSqliteFunctions(m_db) != SQLITE_OK) // the card index's collation
            m_error = Message();
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString Message() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    QString& Error() { return m_error; }

    // Every row of a query, each value as the TDS server reads it.
    QList<QList<SqlValue>> Rows(const QString& sql)
    {
        QList<QList<SqlValue>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (!m_error.isEmpty() || sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            m_error += Message() + u"\nSQL: "_s + sql;
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<SqlValue> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                SqlValue v;
                v.storage = sqlite3_column_type(stmt, i);
                v.integer = sqlite3_column_int64(stmt, i);
                v.real = sqlite3_column_double(stmt, i);
                if (v.storage == SQLITE_BLOB)
                    v.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                         sqlite3_column_bytes(stmt, i));
                else if (v.storage != SQLITE_NULL)
                    v.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                         sqlite3_column_bytes(stmt, i));
                row.append(v);
            }
            rows.append(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    void Set(const QString& table, const QString& column, qint64 rowid, const QVariant& value)
    {
        const QString sql = u"UPDATE [%1] SET [%2] = ? WHERE rowid = ?"_s.arg(table, column);
        sqlite3_stmt* stmt = nullptr;
        if (!m_error.isEmpty() || sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            m_error += Message() + u"\nSQL: "_s + sql;
            return;
        }
        if (value.isNull()) {
            sqlite3_bind_null(stmt, 1);
        } else if (value.metaType().id() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, 1, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(stmt, 2, rowid);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            m_error += Message() + u"\nSQL: "_s + sql;
        sqlite3_finalize(stmt);
    }

    void Exec(const char* sql)
    {
        if (m_error.isEmpty() && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            m_error += Message();
    }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// The date-time a datetime's wire value (length, days since 1900, 1/300 s
// ticks) stands for, to the millisecond, as the database stores date-times.
QString DateTimeHeld(const QByteArray& wire)
{
    const auto u32 = [&wire](int at) {
        quint32 v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | quint8(wire[at + k]);
        return v;
    };
    const QDate date = QDate(1900, 1, 1).addDays(qint32(u32(1)));
    const qint64 ms = (qint64(u32(5)) * 10 + 1) / 3; // nearest millisecond
    const QDateTime held = DateUtility::MakeDateTime(date).addMSecs(ms);
    return held.toString(held.time().msec() ? u"yyyy-MM-ddTHH:mm:ss.zzz"_s : u"yyyy-MM-ddTHH:mm:ss"_s);
}

} // namespace

QString ToSqlServerValues(const QString& databasePath)
{
    Database db(databasePath);
    db.Exec("BEGIN");
    QHash<QByteArray, qint64> numberOfText;
    for (const QList<SqlValue>& table : db.Rows(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s)) {
        const QString name = QString::fromUtf8(table.at(0).bytes);
        for (const QList<SqlValue>& column : db.Rows(u"SELECT name, type FROM pragma_table_info('%1')"_s.arg(
                 QString(name).replace(u"'"_s, u"''"_s)))) {
            const QString columnName = QString::fromUtf8(column.at(0).bytes);
            std::optional<ColumnType> type = FromDeclaredType(column.at(1).bytes.constData());
            if (!type)
                continue;
            if (type->wire == Wire::Int)
                type->wire = Wire::BigInt;
            const QString select = u"SELECT rowid, [%1] FROM [%2]"_s.arg(columnName, name);
            for (const QList<SqlValue>& row : db.Rows(select)) {
                const SqlValue& value = row.at(1);
                const qint64 rowid = row.at(0).integer;
                if ((type->wire == Wire::VarChar || type->wire == Wire::Char) && value.storage == SQLITE_TEXT) {
                    const QString text = QString::fromUtf8(value.bytes);
                    const QString stored = FromCp1252(ToCp1252(text));
                    if (stored != text)
                        db.Set(name, columnName, rowid, stored);
                    continue;
                }
                QByteArray wire;
                QString error;
                if (AppendValue(wire, *type, value, error)) {
                    // datetime keeps 1/300 s: .504 is held as .503. A null
                    // is its length byte alone.
                    if (type->wire == Wire::DateTime && wire.size() == 9) {
                        const QString held = DateTimeHeld(wire);
                        if (held != QString::fromUtf8(value.bytes))
                            db.Set(name, columnName, rowid, held);
                    }
                    continue;
                }
                if (type->wire == Wire::BigInt) {
                    auto number = numberOfText.find(value.bytes);
                    if (number == numberOfText.end())
                        number = numberOfText.insert(value.bytes, 800000000 + numberOfText.size());
                    db.Set(name, columnName, rowid, QVariant::fromValue(*number));
                } else {
                    db.Set(name, columnName, rowid, QVariant());
                }
            }
        }
    }
    db.Exec("COMMIT");
    return db.Error();
}
