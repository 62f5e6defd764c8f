#pragma once

#include "orderdata.h"
#include "xreportdatasource.h"

#include <QList>
#include <QMap>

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
//   AttributeBase + p  the attribute whose label stands at position p of
//                      OrderData::attrLabels
//   UnknownColumn      a name that matches nothing: an empty text
//
// An attribute label wins over a property of the same name. The ids are
// internal to the engine's run; templates only ever use names.
//
// For a template whose name contains "标签" (a label), each order is
// delivered as many times in a row as its out-item's tag count for that
// name says.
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
    };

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
    OrderData *currentOrder() const;
    int categoryColumn(const OrderData *order, const QString &category, const QString &item,
                       const QString &title) const;

    QList<OrderData *> m_rows;
    // The rows stay readable while the source is kept, also after a reload.
    QList<OrderData::Hold> m_holds;
    // Copies still to deliver, by row; rebuilt by open().
    QMap<int, int> m_copies;
    // The counts open() found: every pass from the first row delivers them all.
    QMap<int, int> m_openedCopies;
    bool m_atEnd = false;
    bool m_beforeStart = false;
};
