/*
 * Collects numbers under pairs of row and column keys and works out one aggregate per pair.
 * addValue turns each key into its position in a key list, and the index built from the two
 * positions addresses the cell in a map. Cells hold running totals, which data() turns into the
 * final figure on reading. The aggregation kind has to be set before the first value, because
 * minimum and maximum combine values differently from the sums kept for the other kinds.
 */
#include "xreportpivottablemodel.h"

#include <QtMath>

XReportPivotTableModel::XReportPivotTableModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

XReportPivotTableModel::~XReportPivotTableModel() = default;

QModelIndex XReportPivotTableModel::index(int row, int column, const QModelIndex &) const
{
    // The constant internal id makes indexes with the same row and column compare equal, so they
    // can serve as keys of m_cells.
    return createIndex(row, column, quintptr(0));
}

QModelIndex XReportPivotTableModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int XReportPivotTableModel::rowCount(const QModelIndex &) const
{
    return m_rowKeys.size();
}

int XReportPivotTableModel::columnCount(const QModelIndex &) const
{
    return m_columnKeys.size();
}

QVariant XReportPivotTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (index.row() < 0 || index.row() >= m_rowKeys.size() || index.column() < 0
        || index.column() >= m_columnKeys.size())
        return QVariant();
    // A key pair without values yields a default cell, so it reads as 0 and not as an invalid
    // QVariant.
    const XReportPivotCell cell = m_cells.value(this->index(index.row(), index.column()));
    switch (m_aggregation) {
    case Count:
        return cell.count;
    case Average:
        return cell.count ? cell.value / cell.count : 0.0;
    case Deviation: {
        // Population standard deviation of the values added.
        if (cell.count == 0)
            return 0.0;
        const double mean = cell.value / cell.count;
        // For 2 and 4 the sum is 6, the squares add up to 20, the mean is 3 and the variance 20 /
        // 2 - 9 = 1. Rounding can push a variance near zero below it, hence the check before the
        // root.
        const double variance = cell.sumOfSquares / cell.count - mean * mean;
        return variance > 0 ? qSqrt(variance) : 0.0;
    }
    default:
        return cell.value;
    }
}

bool XReportPivotTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return false;
    if (index.row() < 0 || index.row() >= m_rowKeys.size() || index.column() < 0
        || index.column() >= m_columnKeys.size())
        return false;
    XReportPivotCell &cell = m_cells[this->index(index.row(), index.column())];
    cell.value = value.toDouble();
    cell.count = 0;
    cell.sumOfSquares = 0;
    return true;
}

QVariant XReportPivotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QList<QVariant> &keys = orientation == Qt::Horizontal ? m_columnKeys : m_rowKeys;
    if (section < 0 || section >= keys.size())
        return QVariant();
    return keys.at(section);
}

bool XReportPivotTableModel::setHeaderData(int, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return false;
    // The section is ignored: a new key goes to the end and a known one is left in place. Keys
    // entered here first fix the order, since addValue appends only keys it cannot find.
    QList<QVariant> &keys = orientation == Qt::Horizontal ? m_columnKeys : m_rowKeys;
    if (!keys.contains(value))
        keys.append(value);
    return true;
}

bool XReportPivotTableModel::addValue(const QVariant &rowKey, const QVariant &columnKey, double value)
{
    int r = m_rowKeys.indexOf(rowKey);
    if (r < 0) {
        m_rowKeys.append(rowKey);
        r = m_rowKeys.size() - 1;
    }
    int c = m_columnKeys.indexOf(columnKey);
    if (c < 0) {
        m_columnKeys.append(columnKey);
        c = m_columnKeys.size() - 1;
    }
    const QModelIndex i = index(r, c);
    auto it = m_cells.find(i);
    // The first value seeds the cell; starting from the default 0 would make the minimum of 5 and
    // 8 come out as 0.
    if (it == m_cells.end()) {
        XReportPivotCell cell;
        cell.value = value;
        cell.count = 1;
        cell.sumOfSquares = value * value;
        m_cells.insert(i, cell);
        return true;
    }
    XReportPivotCell &cell = it.value();
    cell.count += 1;
    cell.sumOfSquares += value * value;
    switch (m_aggregation) {
    case Minimum:
        cell.value = qMin(cell.value, value);
        break;
    case Maximum:
        cell.value = qMax(cell.value, value);
        break;
    // Average and Deviation need the plain sum too: 2 and 4 are kept as 6 with count 2, and data()
    // divides.
    default:
        cell.value += value;
        break;
    }
    return true;
}
