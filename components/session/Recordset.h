#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rows of one statement, read whole, walked forward one row at a time.
// Starts on the first row, or at its end when there is none.
class Recordset
{
public:
    Recordset(QStringList columns, QList<QVariant> cells);

    bool Eof() const { return m_row >= m_rowCount; }
    void MoveNext();

    // The value of the named column (name or alias, case ignored) of the
    // current row. An unknown name, or reading past the end, throws.
    QVariant operator()(const QString& column) const;

    // Index of a column, case ignored; -1 when unknown.
    int ColumnIndex(const QString& column) const;
    // The same, but an unknown name throws, as operator() does.
    int RequireColumn(const QString& column) const;
    QVariant Value(int columnIndex) const;

    const QStringList& Columns() const { return m_columns; }
    qsizetype RowCount() const { return m_rowCount; }

private:
    QStringList m_columns;
    // Case-folded name -> column, built on the first lookup that the exact
    // spelling misses: most recordsets never need it.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexBuilt = false;
    QList<QVariant> m_cells;       // row-major
    qsizetype m_rowCount = 0;
    qsizetype m_row = 0;
};
