/*
 * Reads the spacing and margin attributes of a table, works out where a page's room for rows ends,
 * and draws the grid that stands for a table in the designer.
 */
#include "xreporttableframe.h"

#include "xreportdef.h"
#include "xreportoutput.h"
#include "xreportsection.h"
#include "xreportxmlreader.h"

#include <QPainter>

void XReportTableFrame::readFrame(XReportXMLReader *reader)
{
    reader->readOptional("tableSpacing", tableSpacing);
    reader->readOptional("cellPadding", cellPadding);
    reader->readOptional("cellSpacing", cellSpacing);
    reader->readOptional("leftMargin", leftMargin);
    reader->readOptional("rightMargin", rightMargin);
    reader->readOptional("topMargin", topMargin);
    reader->readOptional("bottomMargin", bottomMargin);
}

double XReportTableFrame::usableBottom(const XReportDef *def, XReportOutput *output)
{
    // Both pointers must be set. With a page of 297 mm, a margin of 10 and a footer of 15, rows
    // may reach down to 272 mm.
    const XReportPageOption &option = def->option();
    const double footer = def->pageFooter() ? def->pageFooter()->heightMM() : 0.0;
    return output->scale().mmToPixel(option.pageHeight() - option.bottomMargin() - footer);
}

void XReportTableFrame::paintDesign(QPainter *painter, const QRectF &rect, const QPen &pen, const QString &caption)
{
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    // Lines start at 0, so rect is expected at the origin; a width of 220 gives lines at 60, 120
    // and 180.
    for (double x = 60; x < rect.width(); x += 60)
        painter->drawLine(QPointF(x, 0), QPointF(x, rect.height()));
    for (double y = 20; y < rect.height(); y += 20)
        painter->drawLine(QPointF(0, y), QPointF(rect.width(), y));
    painter->drawText(rect.translated(1, 0), Qt::AlignCenter, caption);
    painter->restore();
}
