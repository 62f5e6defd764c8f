/*
 * Prints a data source as a transposed table, moving one running rectangle, m_rect, from cell to
 * cell. renderTo picks the plain or the pivoted source, sizes the sums and then draws blocks until
 * m_done is set. Each block starts at the source row after m_lastColumnIndex and draws titles,
 * data rows and totals in that order, because the totals need the sums that the data rows gather.
 * The row methods walk the same source rows again, share m_endOfData and leave the fit test, page
 * breaks and painting to drawCell. finishRow decides when the table is complete.
 */
#include "xreportcrosstabitem.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportitemmodeldatasource.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportpivottablemodel.h"
#include "xreportsection.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

namespace {

XReportItemRegistrar crossTabRegistrar(QStringLiteral("crosstab"), [](XReportDef *def) -> XReportItem * {
    return new XReportCrossTabItem(def);
});

// Outputs on which the table is laid out: the painter outputs and the
// counting pass.
bool laysOutOn(const XReportOutput *output)
{
    return XReportItemPaint::paintsOn(output) || output->outputType() == XReportOutput::NullOutput;
}

} // namespace

// Defined here and not in the header, because destroying the unique_ptr members needs the full
// pivot classes, which the header just declares by name.
XReportCrossTabItemData::XReportCrossTabItemData() = default;
XReportCrossTabItemData::~XReportCrossTabItemData() = default;

XReportCrossTabItem::XReportCrossTabItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    // crossTabData() casts m_data without a check, so it must hold this type from the start.
    m_data = std::make_unique<XReportCrossTabItemData>();
    m_data->setItemType(XReportItemData::CrossTabType);
    m_data->setTagName(QStringLiteral("crosstab"));
    m_data->setReportDef(def);
    // A cell's kind equals its index in m_cells, also for cells the XML never mentions.
    for (int kind = 0; kind < CellKindCount; ++kind)
        m_cells[kind].kind = kind;
}

XReportCrossTabItem::~XReportCrossTabItem()
{
    releasePivot();
}

bool XReportCrossTabItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportCrossTabItemData *d = crossTabData();
    if (reader->isAttrib(QStringLiteral("datasource"))) {
        d->dataSourceID = reader->attribToString(QStringLiteral("datasource"));
        // The source is looked up once, while reading, and an unknown name may leave the pointer
        // null. renderTo draws nothing without a source.
        d->dataSource = d->reportDef() ? d->reportDef()->dataSource(d->dataSourceID) : nullptr;
    }
    d->readFrame(reader);
    if (reader->isAttrib(QStringLiteral("colWidth"))) {
        d->colWidth = reader->attribToLength(QStringLiteral("colWidth"));
        // A zero width would let cells pile up on one spot, so it falls back to the default of 24.
        // rowHeight is treated the same way, with 7.
        if (d->colWidth == 0)
            d->colWidth = 24;
    }
    if (reader->isAttrib(QStringLiteral("rowHeight"))) {
        d->rowHeight = reader->attribToLength(QStringLiteral("rowHeight"));
        if (d->rowHeight == 0)
            d->rowHeight = 7;
    }
    reader->readOptional("showColHeader", d->showColHeader);
    reader->readOptional("showRowHeader", d->showRowHeader);
    reader->readOptional("showBottomSummary", d->showBottomSummary);
    reader->readOptional("showSideSummary", d->showSideSummary);
    reader->readOptional("breakTable", d->breakTable);
    reader->readOptional("columnTitleSource", d->columnTitleSource);
    // Empty parts are dropped but spaces are kept: "a,,b" gives a and b, while "a, b" gives a and
    // " b", which matches no column named b.
    if (reader->isAttrib(QStringLiteral("hiddenColumns")))
        m_hiddenColumns = reader->attribToString(QStringLiteral("hiddenColumns")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    reader->readOptional("isPivot", d->isPivot);
    reader->readOptional("ptSort", d->ptSort);
    if (reader->isAttrib(QStringLiteral("ptAgg")))
        d->ptAgg = qint16(reader->attribToInt(QStringLiteral("ptAgg")));
    reader->readOptional("ptRow", d->ptRow);
    reader->readOptional("ptColumn", d->ptColumn);
    reader->readOptional("ptValue", d->ptValue);
    reader->readOptional("headerColumnWidth", m_headerColumnWidth);
    reader->readOptional("dataColumnWidth", m_dataColumnWidth);
    reader->readOptional("totalColumnWidth", m_totalColumnWidth);
    reader->readOptional("headerRowHeight", m_headerRowHeight);
    reader->readOptional("dataRowHeight", m_dataRowHeight);
    reader->readOptional("totalRowHeight", m_totalRowHeight);

    reader->readChildren("cell", [this, reader] {
        const int kind = reader->attribToInt(QStringLiteral("ct"));
        // The kind indexes a fixed array of nine cells, so values outside 0 to 8 must not reach
        // it. Such an element is skipped as a whole, so the reader can go on with the next one.
        if (kind >= 0 && kind < CellKindCount) {
            m_cells[kind].kind = kind;
            m_cells[kind].read(reader);
        } else {
            reader->skipUnknownElement();
        }
    });
    return true;
}

double XReportCrossTabItem::columnWidthMM(Part part) const
{
    // The part sizes start at -1, meaning not set. With no dataColumnWidth the common colWidth
    // applies, 24 by default; a dataColumnWidth of 30 replaces it for data columns alone.
    const double size = part == TitlePart ? m_headerColumnWidth
                      : part == DataPart ? m_dataColumnWidth : m_totalColumnWidth;
    return size > 0 ? size : crossTabData()->colWidth;
}

double XReportCrossTabItem::rowHeightMM(Part part) const
{
    const double size = part == TitlePart ? m_headerRowHeight
                      : part == DataPart ? m_dataRowHeight : m_totalRowHeight;
    return size > 0 ? size : crossTabData()->rowHeight;
}

bool XReportCrossTabItem::isHidden(XReportDataSource *ds, int column) const
{
    const QString name = ds->columnName(column);
    // The column that supplies the titles is left out of the body, since its values already stand
    // in the title row.
    return m_hiddenColumns.contains(name) || name == crossTabData()->columnTitleSource;
}

double XReportCrossTabItem::usableBottom() const
{
    return XReportTableFrame::usableBottom(m_data->reportDef(), m_output);
}

// Returns false when the cell does not fit, and then draws nothing and does not move to the right.
// A cell too wide for the line is left to the caller, which ends its row; a cell too tall starts a
// new page if the table may break. On success m_rect stands at the place of the next cell.
bool XReportCrossTabItem::drawCell(int kind, Part column, Part row)
{
    const XReportCrossTabItemData *d = crossTabData();
    const XReportUnitScale &scale = m_output->scale();
    const XReportPageOption &option = d->reportDef()->option();
    const double width = scale.mmToRealPixel(columnWidthMM(column));
    const double height = scale.mmToRealPixel(rowHeightMM(row));
    // Space from the running x to the right margin. On a page 210 wide with a right margin of 10,
    // a table at x = 10 with cells of 24 and no spacing takes eight cells; the ninth would start
    // at 202, where -2 is left.
    const double availableWidth = scale.mmToPixel(option.pageWidth() - option.rightMargin()) - m_rect.x();
    const double availableHeight = usableBottom() - m_rect.y();
    if (width > availableWidth)
        return false;
    XReportDirector *director = d->director();
    if (height > availableHeight) {
        if (!d->breakTable || !director)
            return false;
        director->pageBreak(false, false);
        // Only the top moves, so the row goes on at the same x on the new page.
        m_rect.moveTop(scale.mmToPixelPoint(director->paintPosMM()).y());
    }
    m_rect.setSize(QSizeF(width, height));
    // Titles of rows and side totals do not count as progress, because they repeat in each block
    // without using up a source row.
    if (kind == ColumnTitle || kind == Data || kind == ColumnTotal)
        m_drewTableColumn = true;
    // On a skipped page the painting is left out, but the rectangle still advances and page breaks
    // still happen, so the layout is the same as for a printed page.
    if (!director || !director->isPageSkipped())
        m_cells[kind].paint(m_output, m_rect, scale.mmToRealPixel(d->cellPadding));
    m_rect.moveLeft(m_rect.x() + width + m_cellSpacing);
    return true;
}

// Each table row needs the source back at the block's first row, since drawing the previous row
// moved it on. A failed seek marks the end of the data: that is the case of a block holding
// nothing but the side summary.
void XReportCrossTabItem::positionSource(int firstRow)
{
    if (firstRow == 0) {
        m_source->first();
        m_endOfData = false;
    } else {
        m_endOfData = !m_source->seek(firstRow);
    }
}

void XReportCrossTabItem::nextRow()
{
    // Uses the current height of m_rect, which is why the row methods set it before their first
    // cell.
    m_rect.moveTop(m_rect.top() + m_rect.height() + m_cellSpacing);
    m_rect.moveLeft(m_origin.x());
}

// Writes one title for each source row that fits. Leaving the loop for lack of width keeps
// m_endOfData false, so finishRow does nothing and renderTo goes on with another block.
void XReportCrossTabItem::renderTitleRow(int firstRow)
{
    const XReportCrossTabItemData *d = crossTabData();
    m_rect.setHeight(m_output->scale().mmToRealPixel(rowHeightMM(TitlePart)));
    if (d->showRowHeader) {
        m_cells[Corner].value = QVariant();
        if (!drawCell(Corner, TitlePart, TitlePart))
            return;
    }
    positionSource(firstRow);
    if (!m_endOfData && m_source->isValid()) {
        for (int i = firstRow;; ++i) {
            bool ok = false;
            // Without a title column the source names its rows itself.
            const QString title = d->columnTitleSource.isEmpty()
                ? m_source->rowTitle(i)
                : m_source->value(d->columnTitleSource, &ok, -1).toString();
            m_cells[ColumnTitle].value = title;
            if (!drawCell(ColumnTitle, DataPart, TitlePart))
                break;
            m_lastColumnIndex = i;
            // drawCell may have moved the row to a new page, so the upper edge follows the row
            // actually drawn. setTop leaves the lower edge alone; renderTotalRow sets that one.
            if (m_bottomOpen)
                m_bottomRecord.setTop(m_rect.top());
            if (!m_source->next()) {
                m_endOfData = true;
                break;
            }
        }
    } else {
        m_endOfData = true;
    }
    finishRow(TotalColumnTitle, [] { return QVariant(); }, TitlePart);
    nextRow();
}

// The value comes as a function so that it is computed once the data has ended, when the sums are
// complete. If the summary cell does not fit, m_done stays false: with ten source rows, the last
// being 9, the next block starts at 10, finds no data and holds the row titles and the summary
// column.
void XReportCrossTabItem::finishRow(int kind, const std::function<QVariant()> &value, Part row)
{
    if (!m_endOfData)
        return;
    if (!crossTabData()->showSideSummary) {
        m_done = true;
        return;
    }
    m_cells[kind].value = value();
    if (drawCell(kind, TotalPart, row)) {
        // Places the index past the last source row, since the summary column follows all of them.
        if (m_source->isOpened())
            m_lastColumnIndex = m_source->rowCount();
        m_done = true;
    }
}

// Source column c gives a table row, and source row j a table column. Every visible column walks
// the same stretch of source rows, from firstRow to the last one that fits.
void XReportCrossTabItem::renderDataRows(int firstRow)
{
    const XReportCrossTabItemData *d = crossTabData();
    const int columns = m_source->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (isHidden(m_source, c))
            continue;
        positionSource(firstRow);
        m_rect.setHeight(m_output->scale().mmToRealPixel(rowHeightMM(DataPart)));
        if (d->showRowHeader) {
            m_cells[RowTitle].value = m_source->columnTitle(c);
            // A row title that does not fit ends the data rows of this block, as the rows below
            // would have no more space.
            if (!drawCell(RowTitle, TitlePart, DataPart))
                return;
            m_lastColumnIndex = firstRow;
        }
        if (!m_endOfData && m_source->isValid()) {
            for (int j = firstRow;; ++j) {
                bool ok = false;
                const QVariant v = m_source->value(c, &ok, -1);
                const double number = v.toDouble();
                // The lists have one entry per source row and per source column; the tests keep an
                // index beyond them from being used.
                const bool hasColumnSum = j >= 0 && j < m_columnSums.size();
                const bool hasRowSum = c < m_rowSums.size();
                if (hasColumnSum)
                    m_columnSums[j] += number;
                if (hasRowSum)
                    m_rowSums[c] += number;
                m_cells[Data].value = v;
                // The value is added before the cell is tried and taken back if it does not fit,
                // because the next block reads the same source row again. A 5 that falls off the
                // line is thus counted +5, -5, and +5 in the next block: once in all.
                if (!drawCell(Data, DataPart, DataPart)) {
                    if (hasColumnSum)
                        m_columnSums[j] -= number;
                    if (hasRowSum)
                        m_rowSums[c] -= number;
                    break;
                }
                m_lastColumnIndex = j;
                if (!m_source->next()) {
                    m_endOfData = true;
                    break;
                }
            }
        } else {
            m_endOfData = true;
        }
        // m_rowSums gathers over all blocks, so the total shown in the last one covers the whole
        // row and not just the columns beside it.
        finishRow(RowTotal, [this, c] { return QVariant(m_rowSums.value(c, 0.0)); }, DataPart);
        nextRow();
    }
}

// Walks the source merely to know how many columns belong to the block; the numbers come from
// m_columnSums. It has to follow renderDataRows, which fills the sums for these columns.
void XReportCrossTabItem::renderTotalRow(int firstRow)
{
    const XReportCrossTabItemData *d = crossTabData();
    positionSource(firstRow);
    m_rect.setHeight(m_output->scale().mmToRealPixel(rowHeightMM(TotalPart)));
    if (d->showRowHeader) {
        m_cells[TotalRowTitle].value = QVariant();
        if (!drawCell(TotalRowTitle, TitlePart, TotalPart))
            return;
    }
    if (!m_endOfData && m_source->isValid()) {
        for (int j = firstRow;; ++j) {
            m_cells[ColumnTotal].value = m_columnSums.value(j, 0.0);
            if (!drawCell(ColumnTotal, DataPart, TotalPart))
                break;
            m_lastColumnIndex = j;
            // The first total cell fixes the lower edge of the table's area. After that
            // m_bottomRecord keeps its height and is just moved from block to block.
            if (m_bottomOpen) {
                m_bottomRecord.setBottom(m_rect.top() + m_rect.height());
                m_bottomOpen = false;
            }
            if (!m_source->next()) {
                m_endOfData = true;
                break;
            }
        }
    } else {
        m_endOfData = true;
    }
    finishRow(GrandTotal, [this] {
        double total = 0;
        // Hidden columns keep an entry of 0 in m_rowSums, so they add nothing: sums of 10, 0 and 5
        // give 15.
        for (double sum : qAsConst(m_rowSums))
            total += sum;
        return QVariant(total);
    }, TotalPart);
    nextRow();
}

void XReportCrossTabItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    XReportCrossTabItemData *d = crossTabData();
    if (!output || !d->reportDef() || !laysOutOn(output))
        return;
    if (!d->dataSource)
        return;
    // An open source without rows prints no table at all, not even the titles.
    if (d->dataSource->isOpened() && d->dataSource->rowCount() == 0)
        return;

    m_output = output;
    // From here on the row methods read m_source and need not know whether the table is pivoted.
    m_source = buildPivot() ? static_cast<XReportDataSource *>(d->pivotDataSource.get()) : d->dataSource;
    const XReportUnitScale &scale = output->scale();
    m_origin = scale.mmToPixelPoint(d->position() + pos);
    m_rect = QRectF(m_origin, scale.mmToPixelSize(QSizeF(d->colWidth, d->rowHeight)));
    m_tableSpacing = scale.mmToRealPixel(d->tableSpacing);
    m_cellSpacing = scale.mmToRealPixel(d->cellSpacing);
    m_bottomRecord = QRectF(m_origin, scale.mmToPixelSize(d->size()));
    m_bottomOpen = true;

    // Sums and progress belong to one painting. Without the reset, a second pass, such as printing
    // after counting pages, would add to the old totals.
    m_columnSums.clear();
    m_rowSums.clear();
    m_endOfData = false;
    m_done = false;
    m_lastColumnIndex = -1;
    m_estimate = 0;
    m_blocks = 0;

    m_source->first();
    // One entry for the row first() stands on and one for each successful next(): three rows give
    // 1 + 2 entries.
    m_columnSums.append(0);
    while (m_source->next())
        m_columnSums.append(0);

    m_source->first();
    const int columns = m_source->isOpened() ? m_source->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        // Hidden columns get an entry too, so that the source column number can serve as the
        // index.
        m_rowSums.append(0);
        if (!isHidden(m_source, c))
            m_estimate += m_rect.height() + m_cellSpacing;
    }
    // The estimate takes one common row height for each row: five visible columns with title and
    // total rows make seven rows, or 49 mm at a height of 7 without spacing.
    const int extraRows = (d->showColHeader ? 1 : 0) + (d->showBottomSummary ? 1 : 0);
    m_estimate += extraRows * (m_rect.height() + m_cellSpacing);
    m_bottomRecord.setHeight(m_estimate + m_tableSpacing);

    XReportDirector *director = d->director();
    while (!m_done) {
        ++m_blocks;
        // A table that may not break is moved to a new page as a block when its expected height
        // exceeds the space left, since drawCell will then refuse to break it.
        if (!d->breakTable && director && m_bottomRecord.height() > usableBottom() - m_bottomRecord.top()) {
            director->pageBreak(false, false);
            const double top = scale.mmToPixelPoint(director->paintPosMM()).y();
            m_rect.moveTo(m_origin.x(), top);
            m_bottomRecord.moveTop(top);
        }
        // Kept in a local because m_lastColumnIndex changes while the rows are drawn, and all rows
        // of a block must start at the same source row. If rows 0 to 6 fitted, the next block
        // starts at 7.
        const int firstRow = m_lastColumnIndex + 1;
        m_drewTableColumn = false;
        if (d->showColHeader)
            renderTitleRow(firstRow);
        renderDataRows(firstRow);
        if (d->showBottomSummary)
            renderTotalRow(firstRow);
        if (!m_done && !m_drewTableColumn) {
            // No table column fitted (a column wider than the space to the
            // right margin, or rows taller than a page): the next block would
            // fare no better, so the table ends here.
            qWarning("XReportCrossTabItem: table \"%s\" cannot place column %d; the rest is left out",
                     qPrintable(id()), firstRow);
            m_done = true;
        }
        if (!m_done) {
            m_rect.moveTop(m_rect.top() + m_tableSpacing);
            m_bottomRecord.moveTop(m_rect.top());
        }
    }

    if (director)
        director->setPaintPosYMM(scale.pixelToMm(m_bottomRecord.top() + m_bottomRecord.height()));
    output->renderItem(this, m_rect);
    // m_source may point into the pivot source freed here, so both working pointers are cleared
    // and stay valid during a painting alone.
    releasePivot();
    m_source = nullptr;
    m_output = nullptr;
}

void XReportCrossTabItem::renderSkipped(XReportOutput *output, const QPointF &pos)
{
    // A skipped table still goes through the whole layout, so page breaks and the paint position
    // come out as if it were printed; drawCell leaves out the painting on skipped pages.
    renderTo(output, pos);
}

// Returns false when no pivot is wanted or one of the three field names is empty, and renderTo
// then prints the plain source. Any earlier pivot is dropped first, so a failed call leaves none
// behind.
bool XReportCrossTabItem::buildPivot()
{
    XReportCrossTabItemData *d = crossTabData();
    releasePivot();
    if (!d->isPivot || d->ptRow.isEmpty() || d->ptColumn.isEmpty() || d->ptValue.isEmpty() || !d->dataSource)
        return false;
    XReportDataSource *ds = d->dataSource;
    auto model = std::make_unique<XReportPivotTableModel>();
    model->setAggregation(d->ptAgg);
    bool ok = false;
    if (!d->ptSort) {
        // first() already stands on a row, so the loop handles it before calling next().
        if (ds->first()) {
            do {
                model->addValue(ds->value(d->ptRow, &ok, -1), ds->value(d->ptColumn, &ok, -1),
                                ds->value(d->ptValue, &ok, -1).toDouble());
            } while (ds->next());
        }
    } else {
        // Keys in ascending text order first, then every row aggregated
        // under its text keys.
        struct Entry { QString row; QString column; double value; };
        // The rows are kept in memory because the keys must all be known and ordered before the
        // first value is added.
        QList<Entry> entries;
        QStringList rowKeys;
        QStringList columnKeys;
        if (ds->first()) {
            do {
                Entry e{ ds->value(d->ptRow, &ok, -1).toString(), ds->value(d->ptColumn, &ok, -1).toString(),
                         ds->value(d->ptValue, &ok, -1).toDouble() };
                entries.append(e);
                rowKeys.append(e.row);
                columnKeys.append(e.column);
            } while (ds->next());
        }
        // unique removes just neighbouring duplicates, so the sort has to come first: b, a, b
        // becomes a, b. The order is that of text, so "10" stands before "9".
        std::sort(rowKeys.begin(), rowKeys.end());
        rowKeys.erase(std::unique(rowKeys.begin(), rowKeys.end()), rowKeys.end());
        std::sort(columnKeys.begin(), columnKeys.end());
        columnKeys.erase(std::unique(columnKeys.begin(), columnKeys.end()), columnKeys.end());
        for (const QString &key : qAsConst(rowKeys))
            model->setHeaderData(0, Qt::Vertical, key);
        for (const QString &key : qAsConst(columnKeys))
            model->setHeaderData(0, Qt::Horizontal, key);
        for (const Entry &e : qAsConst(entries))
            model->addValue(e.row, e.column, e.value);
    }
    auto source = std::make_unique<XReportItemModelDataSource>();
    source->setID(ds->id() + QStringLiteral("_pivot"));
    // The source gets a plain pointer to the model, so the model has to outlive it. Moving the
    // unique_ptr below does not change the model's address.
    source->setPivotModel(model.get());
    source->open();
    d->pivotModel = std::move(model);
    d->pivotDataSource = std::move(source);
    return true;
}

void XReportCrossTabItem::releasePivot()
{
    XReportCrossTabItemData *d = crossTabData();
    if (!d)
        return;
    // The source is freed before the model it points to.
    d->pivotDataSource.reset();
    d->pivotModel.reset();
}

void XReportCrossTabItem::setDesignDefaults()
{
    setSize(QSizeF(220, 100));
}

void XReportCrossTabItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The designer shows a frame with a label and reads no data. A pen of width 0 stays one pixel
    // wide at any zoom.
    XReportTableFrame::paintDesign(painter, QRectF(QPointF(0, 0), size()), QPen(Qt::black, 0, Qt::DotLine),
                                   QCoreApplication::translate("XReportCrossTabItem", "CROSS TABLE"));
}
