#include "Recordset.h"

#include "ComponentError.h"

using namespace Qt::StringLiterals;

Recordset::Recordset(QStringList columns, QList<QVariant> cells)
    : m_columns(std::move(columns))
    , m_cells(std::move(cells))
{
    m_rowCount = m_columns.isEmpty() ? 0 : m_cells.size() / m_columns.size();
}

void Recordset::MoveNext()
{
    if (Eof())
        throw ComponentError(u"Recordset: MoveNext depois do fim dos registros."_s);
    ++m_row;
}

int Recordset::ColumnIndex(const QString& column) const
{
    // Most lookups hit the exact spelling; fold only when that misses.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i) == column)
            return i;
    }
    if (!m_indexBuilt) {
        m_index.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i) {
            // The first of two equal names wins, as with a server-side recordset.
            const QString key = m_columns.at(i).toCaseFolded();
            if (!m_index.contains(key))
                m_index.insert(key, i);
        }
        m_indexBuilt = true;
    }
    return m_index.value(column.toCaseFolded(), -1);
}

QVariant Recordset::Value(int columnIndex) const
{
    if (Eof())
        throw ComponentError(u"Recordset: leitura de coluna depois do fim dos registros."_s);
    if (columnIndex < 0 || columnIndex >= m_columns.size())
        throw ComponentError(u"Recordset: coluna %1 fora do intervalo."_s.arg(columnIndex));
    return m_cells.at(m_row * m_columns.size() + columnIndex);
}

int Recordset::RequireColumn(const QString& column) const
{
    const int index = ColumnIndex(column);
    if (index < 0) {
        throw ComponentError(u"Recordset: a coluna \"%1\" não existe no resultado (colunas: %2)."_s
                                 .arg(column, m_columns.join(u", "_s)));
    }
    return index;
}

QVariant Recordset::operator()(const QString& column) const
{
    return Value(RequireColumn(column));
}
