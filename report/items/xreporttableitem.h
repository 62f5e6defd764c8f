#pragma once

#include "xreportitem.h"
#include "xreporttableframe.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QAbstractItemModel;
class QTableView;
class XReportDataSource;

// cellSpacing is here the inset of the text in each cell, in screen
// pixels of the view.
class XReportTableItemData : public XReportItemData, public XReportTableFrame
{
public:
    XReportTableItemData() = default;

    XReportDataSource *dataSource = nullptr;
    QAbstractItemModel *model = nullptr;
    QTableView *view = nullptr;
    bool showHeaderH = true;
    bool showHeaderV = true;
    bool elidedMode = false;
    bool showBorder = true;
    QString modelID;
    QString viewID;
    QList<int> hiddenRows;
    QList<int> hiddenCols;
};

// An item model printed the way a table view of the application shows it:
// the view's sizes and hidden rows and columns, the model's texts, fonts,
// alignments, colours and decorations; scaled down to the item's width,
// continued on the next page with the header row repeated. The model and
// the view are registered with the definition (itemModels, tableViews)
// before the definition is read.
class XReportTableItem : public XReportItem
{
public:
    explicit XReportTableItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void renderSkipped(XReportOutput *output, const QPointF &pos) override;

    XReportTableItemData *tableData() const { return static_cast<XReportTableItemData *>(m_data.get()); }
    // Device pixels per screen pixel of the view, after the last fitting.
    double tableScale() const { return m_scale; }
    double itemWidth() const { return m_itemWidth; }
    double textInset() const { return m_textInset; }
    QSizeF iconSize() const { return m_iconSize; }
    QRectF itemRect() const { return m_itemRect; }

private:
    void drawRow(int row);
    void drawCell(int row, int column, const QRectF &rect);
    void drawElided(QPainter *painter, const QString &text, const QRectF &rect, int flags);
    double usableBottom() const;
    bool headerColumnShown() const;

    double m_scale = 1;
    double m_itemWidth = 0;
    double m_textInset = 0;
    QSizeF m_iconSize = QSizeF(-1, -1);
    QRectF m_itemRect;

    // State of one painting.
    XReportOutput *m_output = nullptr;
    QPointF m_pos;
    bool m_stopped = false;
};
