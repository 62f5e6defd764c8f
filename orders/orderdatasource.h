#pragma once

#include "orderdata.h"
#include "xreportdatasource.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVector>

class OrderData;

// The orders chosen for printing, as the report engine's data source
// "items". Templates name columns; columnIndex() turns a name into a coded
// id that says where the value comes from, and value() reads that id on the
// current order:
//
//   200 + k            the order record's property at meta-object index k
//                      (objectName is 0, id 1, ... suit 40)
//   9990001            the barcode ("条码" or "barcode"): order_code "A-B"
//                      as A followed by B padded to four digits
//   9990004            the quote lines ("报价明细")
//   99910000 + cell    a profile cell ("型材_<item>_<title>")
//   99920000 + cell    a hardware cell ("配件_...")
//   99930000 + cell    a glass or board cell ("玻璃_..." or "板材_...")
//   99940000 + cell    a quote cell ("报价_...")
//   PositionBase + k   the k-th column met that names an item by its
//                      position ("型材_1_名称"): resolved on the current order
//                      each time its value is read, since the first profile
//                      of one order is not the first of the next
//   AttributeBase + p  the attribute whose label stands at position p of
//                      OrderData::attrLabels
//   UnknownColumn      a name that matches nothing: an empty text
//
// An attribute label wins over a property of the same name. The ids are
// internal to the engine's run; templates only ever use names. The engine
// keeps the id a field got on the first row for every later row, so an id
// never stands for something that differs from order to order.
//
// For a template whose name contains "标签" (a label), each order is
// delivered as many times in a row as its out-item's tag count for that
// name says, at most MaxLabelCopies times; a count cut to that is told to
// the user once per print.
//
// The source does not own the records; the order model does.
class OrderDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    enum Column : int {
        NoColumn = -1,
        PropertyBase = 200,
        BarcodeColumn = 9990001,
        QuoteColumn = 9990004,
        BomBase = 99910000,
        AddonBase = 99920000,
        GlassBase = 99930000,
        MoneyBase = 99940000,
        CellsPerCategory = 10000,
        UnknownColumn = 99990000,
        AttributeBase = 100000000,
        PositionBase = 1000000000,
    };

    // The most copies of one order that a label template delivers.
    static constexpr int MaxLabelCopies = 1000;

    explicit OrderDataSource(QObject *parent = nullptr);
    ~OrderDataSource() override;

    // The orders to print, in this order; the engine opens the source anew
    // for every run.
    void setList(const QList<OrderData *> &rows);
    QList<OrderData *> list() const { return m_rows; }
    // Whether the row is past the last one.
    bool atEnd() const;

    bool read(XReportXMLReader *reader) override;
    bool write(XReportXMLWriter *writer) override;
    bool open() override;
    bool close() override;
    bool first() override;
    bool last() override;
    bool next() override;
    bool previous() override;
    bool hasNext() override;
    bool seek(int row) override;
    int size() override;
    QVariant value(const QString &column, bool *ok, int role) override;
    QVariant value(int column, bool *ok, int role) override;
    bool isValid() override;
    bool evaluate(XReportEvaluator *evaluator) override;
    int columnIndex(const QString &column) override;

private:
    // A category column that names its item by position in the order's own list.
    struct PositionColumn {
        QString category;
        QString item;
        QString title;
        int position = 0;   // 1-based
    };

    OrderData *currentOrder() const;
    int categoryColumn(const OrderData *order, const QString &category, const QString &item,
                       const QString &title) const;
    int positionColumn(const QString &name, const QStringList &parts);
    QVariant positionValue(const OrderData *order, int column);
    void tellCutCopies(const QString &reportName, const QStringList &orders);

    QList<OrderData *> m_rows;
    // The rows stay readable while the source is kept, also after a reload.
    QList<OrderData::Hold> m_holds;
    // Copies still to deliver, by row; rebuilt by open().
    QMap<int, int> m_copies;
    // The counts open() found: every pass from the first row delivers them all.
    QMap<int, int> m_openedCopies;
    // Position columns by id - PositionBase, and their ids by name. Kept
    // for the source's life: an engine may hold an id across runs.
    QVector<PositionColumn> m_positionColumns;
    QHash<QString, int> m_positionIds;
    // Report name and order ids whose cut count was told since setList().
    QSet<QString> m_toldCuts;
    bool m_atEnd = false;
    bool m_beforeStart = false;
};
