#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QVariant>

// One cell of the pivot: the combined value, how many values went in, and
// the sum of their squares (for the deviation).
struct XReportPivotCell
{
    double value = 0;
    int count = 0;
    double sumOfSquares = 0;
};

// A flat two-dimensional model that aggregates values under a row key and a
// column key. Keys keep the order in which they were first added. It is
// filled completely before anything reads it and emits no change signals.
class XReportPivotTableModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Aggregation kinds.
    enum Aggregation { Count = 0, Sum = 1, Average = 2, Deviation = 3, Minimum = 4, Maximum = 5 };

    explicit XReportPivotTableModel(QObject *parent = nullptr);
    ~XReportPivotTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    void setAggregation(int kind) { m_aggregation = kind; }
    int aggregation() const { return m_aggregation; }
    bool addValue(const QVariant &rowKey, const QVariant &columnKey, double value);

    const QList<QVariant> &rowKeys() const { return m_rowKeys; }
    const QList<QVariant> &columnKeys() const { return m_columnKeys; }

private:
    int m_aggregation = Sum;
    QList<QVariant> m_rowKeys;
    QList<QVariant> m_columnKeys;
    QMap<QModelIndex, XReportPivotCell> m_cells;
};
