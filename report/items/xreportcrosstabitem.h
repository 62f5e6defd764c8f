#pragma once

#include <functional>
#include <memory>

#include "xreportcrosstabitemcell.h"
#include "xreportitem.h"
#include "xreporttableframe.h"

#include <QList>
#include <QRectF>
#include <QStringList>

class XReportDataSource;
class XReportItemModelDataSource;
class XReportPivotTableModel;

class XReportCrossTabItemData : public XReportItemData, public XReportTableFrame
{
public:
    XReportCrossTabItemData();
    ~XReportCrossTabItemData() override;

    double colWidth = 24;
    double rowHeight = 7;
    bool showColHeader = true;
    bool showRowHeader = true;
    bool showBottomSummary = true;
    bool showSideSummary = true;
    bool breakTable = true;
    bool isPivot = false;
    bool ptSort = false;
    qint16 ptAgg = 1;
    // A pivoted table's model and the source over it (which goes first).
    std::unique_ptr<XReportPivotTableModel> pivotModel;
    std::unique_ptr<XReportItemModelDataSource> pivotDataSource;
    XReportDataSource *dataSource = nullptr;
    QString dataSourceID;
    QString columnTitleSource;
    QString ptRow;
    QString ptColumn;
    QString ptValue;
};

// A whole data source printed as a table of its own, transposed: source
// rows become table columns and source columns table rows, with a title
// row and column, a total row and column and a grand total. Columns that do
// not fit to the right margin go into further blocks below; the table
// continues on the next page when it is taller than the space left.
class XReportCrossTabItem : public XReportItem
{
public:
    // Cell kinds (the "ct" attribute of a cell element).
    enum CellKind {
        Corner = 0, ColumnTitle = 1, TotalColumnTitle = 2,
        RowTitle = 3, Data = 4, RowTotal = 5,
        TotalRowTitle = 6, ColumnTotal = 7, GrandTotal = 8,
        CellKindCount = 9
    };

    explicit XReportCrossTabItem(XReportDef *def, QGraphicsItem *parent = nullptr);
    ~XReportCrossTabItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void renderSkipped(XReportOutput *output, const QPointF &pos) override;

    XReportCrossTabItemData *crossTabData() const { return static_cast<XReportCrossTabItemData *>(m_data.get()); }
    XReportCrossTabItemCell &cell(int kind) { return m_cells[kind]; }
    const XReportCrossTabItemCell &cell(int kind) const { return m_cells[kind]; }
    const QStringList &hiddenColumns() const { return m_hiddenColumns; }

    double headerColumnWidth() const { return m_headerColumnWidth; }
    double dataColumnWidth() const { return m_dataColumnWidth; }
    double totalColumnWidth() const { return m_totalColumnWidth; }
    double headerRowHeight() const { return m_headerRowHeight; }
    double dataRowHeight() const { return m_dataRowHeight; }
    double totalRowHeight() const { return m_totalRowHeight; }

    // Results of the last painting.
    const QList<double> &columnSums() const { return m_columnSums; }
    const QList<double> &rowSums() const { return m_rowSums; }
    int blockCount() const { return m_blocks; }

    // Pivots the data source when the item asks for it.
    bool buildPivot();
    void releasePivot();

private:
    enum Part { TitlePart = 0, DataPart = 1, TotalPart = 2 };

    bool isHidden(XReportDataSource *ds, int column) const;
    double columnWidthMM(Part part) const;
    double rowHeightMM(Part part) const;
    // Fit test and painting of one cell at the running rectangle.
    bool drawCell(int kind, Part column, Part row);
    // At the end of the data, the side summary cell of the row (when shown)
    // closes the table once it fits; without one the table is done.
    void finishRow(int kind, const std::function<QVariant()> &value, Part row);
    void positionSource(int firstRow);
    void nextRow();
    void renderTitleRow(int firstRow);
    void renderDataRows(int firstRow);
    void renderTotalRow(int firstRow);
    double usableBottom() const;

    XReportCrossTabItemCell m_cells[CellKindCount];
    double m_headerColumnWidth = -1;
    double m_dataColumnWidth = -1;
    double m_totalColumnWidth = -1;
    double m_headerRowHeight = -1;
    double m_dataRowHeight = -1;
    double m_totalRowHeight = -1;
    QList<double> m_columnSums;
    QList<double> m_rowSums;
    QStringList m_hiddenColumns;
    int m_lastColumnIndex = -1;
    bool m_endOfData = false;
    bool m_done = false;
    // A cell of a table column (title, value or column total) was drawn in
    // the current block.
    bool m_drewTableColumn = false;
    QRectF m_bottomRecord;
    bool m_bottomOpen = false;
    double m_estimate = 0;
    double m_tableSpacing = 0;
    double m_cellSpacing = 0;
    int m_blocks = 0;

    // State of one painting.
    XReportOutput *m_output = nullptr;
    XReportDataSource *m_source = nullptr;
    QRectF m_rect;
    QPointF m_origin;
};
