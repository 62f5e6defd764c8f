/*
 * Prints an item model row by row with the measures of a table view. read() looks up model and
 * view by their IDs; renderTo() then fits the view's width into the item, which gives m_scale, and
 * sends the header and each row through drawRow(). That method moves m_pos down, asks the director
 * for a new page when a row does not fit, and leaves the content to drawCell(). m_output, m_pos
 * and m_stopped hold the state of one run, so the drawing methods may be called only from within
 * renderTo().
 */
#include "xreporttableitem.h"

#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportsection.h"
#include "xreportunitscale.h"
#include "xreportutils.h"
#include "xreportxmlreader.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QTableView>
#include <QTextLayout>

namespace {

XReportItemRegistrar tableRegistrar(QStringLiteral("table"), [](XReportDef *def) -> XReportItem * {
    return new XReportTableItem(def);
});

bool laysOutOn(const XReportOutput *output)
{
    // A NullOutput is let through as well, so that rows advance and page breaks happen there just
    // as on an output that paints.
    return XReportItemPaint::paintsOn(output) || output->outputType() == XReportOutput::NullOutput;
}

// A brush from a model value (a brush, or a colour).
bool toBrush(const QVariant &value, QBrush *brush)
{
    if (value.userType() == QMetaType::QBrush) {
        *brush = value.value<QBrush>();
        return true;
    }
    if (value.userType() == QMetaType::QColor) {
        *brush = QBrush(value.value<QColor>());
        return true;
    }
    // The brush is left as it was, and the caller falls back to its own default.
    return false;
}

bool isTextValue(const QVariant &value)
{
    // Values of other types, an invalid one among them, print no text; the cell keeps its frame
    // and decoration.
    switch (value.userType()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::QString: case QMetaType::QDate: case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

XReportTableItem::XReportTableItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    // tableData() casts m_data without a check, so the object created here must stay an
    // XReportTableItemData.
    m_data = std::make_unique<XReportTableItemData>();
    m_data->setItemType(XReportItemData::TableType);
    m_data->setTagName(QStringLiteral("table"));
    m_data->setReportDef(def);
}

bool XReportTableItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportTableItemData *d = tableData();
    XReportDef *def = d->reportDef();
    // Without a definition the lookups give null. Reading still succeeds, and renderTo() later
    // draws nothing while the model or the view is null.
    if (reader->isAttrib(QStringLiteral("datasource")))
        d->dataSource = def ? def->dataSource(reader->attribToString(QStringLiteral("datasource"))) : nullptr;
    d->readFrame(reader);
    if (reader->isAttrib(QStringLiteral("model"))) {
        d->modelID = reader->attribToString(QStringLiteral("model"));
        d->model = def ? def->itemModels().value(d->modelID) : nullptr;
    }
    if (reader->isAttrib(QStringLiteral("tableView"))) {
        d->viewID = reader->attribToString(QStringLiteral("tableView"));
        d->view = def ? def->tableViews().value(d->viewID) : nullptr;
    }
    reader->readOptional("elidedMode", d->elidedMode);
    reader->readOptional("showBorder", d->showBorder);
    reader->readOptional("showHeaderH", d->showHeaderH);
    reader->readOptional("showHeaderV", d->showHeaderV);
    if (reader->isAttrib(QStringLiteral("hiddenRows")))
        XReportUtils::stringToIntList(reader->attribToString(QStringLiteral("hiddenRows")), d->hiddenRows);
    if (reader->isAttrib(QStringLiteral("hiddenCols")))
        XReportUtils::stringToIntList(reader->attribToString(QStringLiteral("hiddenCols")), d->hiddenCols);
    // Children carry nothing for the table.
    reader->skipUnknownElement();
    return true;
}

bool XReportTableItem::headerColumnShown() const
{
    // The row headers print as the view shows them: a header the view hides
    // takes no room in the natural width, so it is not drawn either.
    const XReportTableItemData *d = tableData();
    return d->showHeaderV && d->view && !d->view->verticalHeader()->isHidden();
}

// In device pixels of m_output, which therefore has to be set.
double XReportTableItem::usableBottom() const
{
    return XReportTableFrame::usableBottom(m_data->reportDef(), m_output);
}

void XReportTableItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    XReportTableItemData *d = tableData();
    if (!output || !d->model || !d->view || !d->reportDef() || !laysOutOn(output))
        return;
    QAbstractItemModel *model = d->model;
    QTableView *view = d->view;
    if (model->rowCount() <= 0 || model->columnCount() <= 0)
        return;

    m_output = output;
    m_stopped = false;
    const XReportUnitScale &scale = output->scale();
    m_itemRect = paintRect(output, pos);
    m_itemWidth = m_itemRect.width();

    // The natural width is that of the view in screen pixels, with the row headers if they are
    // printed.
    int natural = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!view->isColumnHidden(c))
            natural += view->columnWidth(c);
    }
    if (headerColumnShown())
        natural += view->verticalHeader()->width();
    // Keeps the division below valid when the view shows no column at all.
    if (natural == 0)
        natural = 1;

    const int screenDpi = qMax(1, int(XReportUnitScale().dpi()));
    // Device pixels per screen pixel, for example 600 / 96 = 6.25.
    const double q = scale.dpi() / screenDpi;
    // Shrinks but never enlarges. With q = 6.25 an item 3000 wide has room for 480 screen pixels:
    // a natural width of 400 keeps 6.25, while one of 600 gets 3000 / 600 = 5.
    m_scale = m_itemWidth / q > natural ? q : m_itemWidth / natural;
    m_textInset = d->cellSpacing * m_scale;
    m_iconSize = QSizeF(16 * m_scale, 16 * m_scale);
    m_pos = m_itemRect.topLeft();

    XReportDirector *director = d->director();
    if (d->showHeaderH)
        drawRow(-1);
    // The header row above can already have stopped the run, so m_stopped is tested before the
    // first row too.
    for (int r = 0; r < model->rowCount() && !m_stopped; ++r) {
        drawRow(r);
        // Flag 0 of the director ends the table; it is looked at after each row here and after
        // each page break in drawRow().
        if (director && director->flag(0))
            m_stopped = true;
    }
    // A stopped table neither moves the director's paint position nor reports itself to the
    // output.
    if (m_stopped) {
        m_output = nullptr;
        return;
    }
    // Hands the lower edge of the last row to the director; after page breaks this is a position
    // on the current page, not below m_itemRect.
    if (director)
        director->setPaintPosYMM(scale.pixelToMm(m_pos.y()));
    output->renderItem(this, m_itemRect);
    m_output = nullptr;
}

void XReportTableItem::renderSkipped(XReportOutput *output, const QPointF &pos)
{
    // A skipped table still runs through its rows, because page breaks and positions depend on
    // them; drawCell() holds back the painting for as long as the page is skipped.
    renderTo(output, pos);
}

// Row -1 is the header row. A hidden row takes no height and cannot cause a page break.
void XReportTableItem::drawRow(int row)
{
    XReportTableItemData *d = tableData();
    QTableView *view = d->view;
    if (row >= 0 && (view->isRowHidden(row) || d->hiddenRows.contains(row)))
        return;
    const double height = (row < 0 ? view->horizontalHeader()->height() : view->rowHeight(row)) * m_scale;
    // With 50 pixels left, a row of 60 goes to the next page. The test is not repeated after the
    // break, so a row taller than a whole page is drawn there anyway instead of breaking again and
    // again. Without a director the rows simply run on.
    if (height > usableBottom() - m_pos.y()) {
        if (XReportDirector *director = d->director()) {
            director->pageBreak(false, false);
            if (director->flag(0)) {
                m_stopped = true;
                return;
            }
            // x returns to the item's left edge, while y comes from the director, which knows
            // where the new page's content begins.
            m_pos = QPointF(m_itemRect.left(), m_output->scale().mmToPixelPoint(director->paintPosMM()).y());
            if (row >= 0 && d->showHeaderH) {
                // The nested call has row -1 and so does not repeat the header itself; it moves
                // m_pos below the header before the row is drawn.
                drawRow(-1);
                if (m_stopped)
                    return;
            }
        }
    }
    // Taken only now, since a page break above replaces m_pos.
    double x = m_pos.x();
    if (headerColumnShown()) {
        const double width = view->verticalHeader()->width() * m_scale;
        drawCell(row, -1, QRectF(x, m_pos.y(), width, height));
        x += width;
    }
    for (int c = 0; c < d->model->columnCount(); ++c) {
        if (view->isColumnHidden(c) || d->hiddenCols.contains(c))
            continue;
        const double width = view->columnWidth(c) * m_scale;
        drawCell(row, c, QRectF(x, m_pos.y(), width, height));
        x += width;
    }
    m_pos.ry() += height;
}

// A negative index marks a header: row -1 is the column header, column -1 the row header, and both
// together the corner, which has a frame but no value.
void XReportTableItem::drawCell(int row, int column, const QRectF &rect)
{
    XReportTableItemData *d = tableData();
    XReportDirector *director = d->director();
    // Only the painting is left out; drawRow() goes on adding widths and heights, so later pages
    // come out the same.
    if (director && director->isPageSkipped())
        return;
    QPainter *painter = XReportItemPaint::painterFor(m_output);
    if (!painter)
        return;
    QAbstractItemModel *model = d->model;
    const bool corner = row < 0 && column < 0;
    const bool columnHeader = row < 0 && column >= 0;
    const bool rowHeader = row >= 0 && column < 0;
    const bool dataCell = row >= 0 && column >= 0;
    const QModelIndex index = dataCell ? model->index(row, column) : QModelIndex();

    QVariant value;
    if (columnHeader)
        value = model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
    else if (rowHeader)
        value = model->headerData(row, Qt::Vertical, Qt::DisplayRole);
    else if (dataCell)
        value = model->data(index, Qt::DisplayRole);

    painter->save();
    if (d->showBorder) {
        if (dataCell) {
            painter->setPen(QPen(QBrush(Qt::gray), 1, Qt::SolidLine));
            QBrush fill;
            // The model's background is painted together with the frame, so it does not appear
            // when showBorder is off.
            painter->setBrush(toBrush(model->data(index, Qt::BackgroundRole), &fill) ? fill : QBrush(Qt::NoBrush));
        } else {
            painter->setPen(QPen(QBrush(Qt::darkGray), 1, Qt::SolidLine));
            painter->setBrush(QBrush(QColor(224, 224, 224), Qt::SolidPattern));
        }
        painter->drawRect(rect);
    }

    QRectF textRect = rect.adjusted(m_textInset, m_textInset, -m_textInset, -m_textInset);
    if (rowHeader) {
        // The low byte of this role in the row's first column is an indentation level: 2 moves the
        // header text 20 units to the right, and a model without the role gives 0.
        const int level = model->data(model->index(row, 0), Qt::UserRole + 1).toInt() & 0xff;
        if (level > 0)
            textRect.setLeft(textRect.left() + 10 * level);
    }
    if (dataCell) {
        const QVariant decoration = model->data(index, Qt::DecorationRole);
        if (decoration.userType() == QMetaType::QPixmap) {
            const QPixmap pixmap = decoration.value<QPixmap>();
            const QRectF area = textRect.adjusted(1, 1, -1, -1);
            // The picture fills the cell as far as its proportions allow: 40 x 20 in an area of
            // 100 x 100 becomes 100 x 50. The text area is not moved, so a text in the same cell
            // is drawn over it.
            const QSizeF size = QSizeF(pixmap.size()).scaled(area.size(), Qt::KeepAspectRatio);
            painter->drawPixmap(QRectF(area.topLeft(), size), pixmap, QRectF(pixmap.rect()));
        } else if (decoration.userType() == QMetaType::QIcon) {
            const QPixmap pixmap = decoration.value<QIcon>().pixmap(m_iconSize.toSize());
            painter->drawPixmap(QRectF(textRect.topLeft(), m_iconSize), pixmap, QRectF(pixmap.rect()));
            // An icon shares the cell with the text, which starts a tenth of the icon's width
            // after it: at scale 2 the icon is 32 wide and the text moves by 35.2.
            textRect.setLeft(textRect.left() + 1.1 * m_iconSize.width());
        }
    }

    if (isTextValue(value)) {
        int flags = 0;
        QFont font;
        QVariant alignment;
        QVariant fontValue;
        if (columnHeader) {
            alignment = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
            fontValue = model->headerData(column, Qt::Horizontal, Qt::FontRole);
        } else if (rowHeader) {
            alignment = model->headerData(row, Qt::Vertical, Qt::TextAlignmentRole);
            fontValue = model->headerData(row, Qt::Vertical, Qt::FontRole);
        } else if (dataCell) {
            alignment = model->data(index, Qt::TextAlignmentRole);
            fontValue = model->data(index, Qt::FontRole);
        }
        if (!corner) {
            flags = alignment.toInt();
            if (fontValue.userType() == QMetaType::QFont)
                font = fontValue.value<QFont>();
        }
        const int byHeight = int(textRect.height());
        // Measured before setPixelSize() changes the font. A font height of 20 at scale 2 gives
        // int(35.2) = 35; if the cell has only 30 inside, 30 is used. The lower limit of 1 is
        // there because setPixelSize() rejects 0.
        const int byFont = int(QFontMetricsF(font).height() * 0.88 * m_scale);
        font.setPixelSize(qMax(1, qMin(byHeight, byFont)));
        XReportItemPaint::setFont(painter, font);

        QPen pen(Qt::black);
        if (dataCell) {
            const QVariant foreground = model->data(index, Qt::ForegroundRole);
            QBrush brush;
            if (toBrush(foreground, &brush))
                pen = QPen(brush, 0);
        }
        painter->setPen(pen);
        const QString text = value.toString();
        if (d->elidedMode) {
            drawElided(painter, text, textRect, flags);
        } else {
            flags |= Qt::TextWordWrap;
            // The almost endless height lets the wrapped text report its full height, which is
            // then compared with the cell's.
            const QRectF needed = painter->boundingRect(QRectF(textRect.topLeft(), QSizeF(textRect.width(), 1e6)),
                                                        flags, text);
            if (needed.height() > textRect.height())
                flags |= Qt::AlignTop;
            painter->drawText(textRect, flags, text);
        }
    }
    painter->restore();
}

// Expects the font and pen to be set on the painter, since both the metrics and the layout take
// the font from it.
void XReportTableItem::drawElided(QPainter *painter, const QString &text, const QRectF &rect, int flags)
{
    const QFontMetricsF metrics = painter->fontMetrics();
    QTextLayout layout(text, painter->font(), painter->device());
    QTextOption option{Qt::Alignment(flags)};
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        // All lines stay at the origin because draw() adds a line's own position to the point it
        // is given; y below does the stacking.
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();

    const double lineSpacing = int(metrics.lineSpacing());
    double y = int(rect.top());
    const double x = int(rect.left());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A line is drawn as it is only if another one fits below it. With a height of 50 and a
        // spacing of 20, the first line passes (50 >= 40), the second does not (50 < 60) and
        // becomes the last.
        if (rect.bottom() >= y + 2 * lineSpacing) {
            line.draw(painter, QPointF(x, y));
            y += lineSpacing;
            continue;
        }
        // Everything from this line on is put into one line and cut with an ellipsis; if the rest
        // fits, elidedText() returns it unchanged.
        const QString rest = text.mid(line.textStart());
        const QString elided = metrics.elidedText(rest, Qt::ElideRight, rect.width());
        // drawText() takes the baseline, unlike line.draw() above, which takes the top; hence the
        // ascent.
        painter->drawText(QPointF(x, int(y + metrics.ascent())), elided);
        break;
    }
}

void XReportTableItem::setDesignDefaults()
{
    setSize(QSizeF(220, 100));
}

void XReportTableItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const XReportTableItemData *d = tableData();
    // arg() with both IDs replaces them in one pass, so a "%2" inside the model's ID stays text.
    XReportTableFrame::paintDesign(painter, QRectF(QPointF(0, 0), size()), QPen(Qt::darkGray, 0, Qt::DashLine),
                                   QCoreApplication::translate("XReportTableItem", "TABLE\nModel: %1 View: %2")
                                       .arg(d->modelID, d->viewID));
}
