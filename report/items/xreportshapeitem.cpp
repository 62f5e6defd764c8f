/*
 * Implements line, rectangle and ellipse items: reading them from XML, drawing them on an output
 * and painting them in the design view. The shared read() loads pen, brush, line width and fit
 * mode, then lets the concrete shape read its own attributes. Each renderTo converts millimetres
 * to device pixels, draws if the output offers a painter, and then passes the item and its final
 * rectangle to the output. Lines and rectangles may first be stretched to the available height or
 * to the right margin. Line geometry is kept twice, in millimetres and in screen pixels, and the
 * two geometry methods copy one form to the other.
 */
#include "xreportshapeitem.h"

#include "xreportdef.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QPainter>

namespace {

// The string given to each registrar equals the tag name that the item's constructor stores in its
// data, so change the two together.
XReportItemRegistrar lineRegistrar(QStringLiteral("line"), [](XReportDef *def) -> XReportItem * {
    return new XReportLineItem(def);
});
XReportItemRegistrar rectRegistrar(QStringLiteral("rectangle"), [](XReportDef *def) -> XReportItem * {
    return new XReportRectItem(def);
});
XReportItemRegistrar ellipseRegistrar(QStringLiteral("ellipse"), [](XReportDef *def) -> XReportItem * {
    return new XReportEllipseItem(def);
});

// Each item must be given its own data class here, because shapeData(), lineData() and rectData()
// cast m_data without a check.
template <typename Data>
std::unique_ptr<Data> newShapeData(int type, const char *tag, XReportDef *def)
{
    auto d = std::make_unique<Data>();
    d->setItemType(type);
    d->setTagName(QLatin1String(tag));
    d->setReportDef(def);
    return d;
}

// The fit rectangle handed over by the section renderer, when usable.
bool hasFitRect(const XReportItemData *d)
{
    // Both sides must be positive; otherwise the callers fall back to the zone or area height.
    const QRectF fit = d->fitRect();
    return fit.width() > 0 && fit.height() > 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Shape base

XReportShapeItem::XReportShapeItem(QGraphicsItem *parent)
    : XReportItem(parent)
{
}

bool XReportShapeItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader || !m_data)
        return true;
    XReportShapeData *d = shapeData();
    reader->readPen(d->pen);
    // Lines skip this and so keep the default Qt::NoBrush.
    if (!hasNoBrush())
        reader->readFill(d->brush);
    // The width stays in millimetres apart from the pen, because its pixel value depends on the
    // output and is worked out in penWidthOn.
    d->lineWidth = reader->readLineWidth();
    // Other values leave the fit mode as it was. The renderers here test only for 2; mode 1 takes
    // the same branch as no mode at all.
    const QString fitTo = reader->attribToString(QStringLiteral("fitTo"));
    if (fitTo == QLatin1String("section"))
        d->setFitTo(1);
    else if (fitTo == QLatin1String("zone"))
        d->setFitTo(2);
    // Has to run while the reader is still on the start tag: readElementText moves on to the end
    // tag, where the attributes are no longer available.
    readShapeAttributes(reader);
    // The element has no content of its own.
    reader->readElementText(QXmlStreamReader::IncludeChildElements);
    return true;
}

void XReportShapeItem::readShapeAttributes(XReportXMLReader *)
{
}

bool XReportShapeItem::hasNoBrush() const
{
    return false;
}

void XReportShapeItem::setBrush(const QBrush &brush)
{
    shapeData()->brush = brush;
}

void XReportShapeItem::setPen(const QPen &pen)
{
    shapeData()->pen = pen;
}

int XReportShapeItem::penWidthOn(XReportOutput *output, bool cosmeticBelowOne) const
{
    const int width = output->scale().mmToPixel(shapeData()->lineWidth);
    if (cosmeticBelowOne && width < 1)
        return 0;
    return width;
}

bool XReportShapeItem::rightMarginX(XReportOutput *output, double *x) const
{
    // The margin is measured from the left page edge: a page 210 mm wide with a right margin of 10
    // mm gives the device position of 200 mm. On false, x is left untouched.
    const XReportDef *def = m_data ? m_data->reportDef() : nullptr;
    if (!def)
        return false;
    const XReportPageOption &option = def->option();
    *x = output->scale().mmToRealPixel(option.pageWidth() - option.rightMargin());
    return true;
}

// ---------------------------------------------------------------------------
// Line

XReportLineItem::XReportLineItem(XReportDef *def, QGraphicsItem *parent)
    : XReportShapeItem(parent)
{
    m_data = newShapeData<XReportLineData>(XReportItemData::LineType, "line", def);
}

// A line is defined by its two end points and not by a size, which is also why applySizeMM does
// nothing.
bool XReportLineItem::isSizable() const
{
    return false;
}

bool XReportLineItem::hasNoBrush() const
{
    return true;
}

void XReportLineItem::readShapeAttributes(XReportXMLReader *reader)
{
    setPoints(reader->readFrom(), reader->readTo());
}

void XReportLineItem::setPoints(const QPointF &from, const QPointF &to)
{
    // Both points are in the same coordinates; the end is not relative to the start. The pixel
    // copies are stale until applyGeometryMM has run.
    m_data->setPosition(from);
    lineData()->endPoint = to;
    applyGeometryMM();
}

void XReportLineItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportLineData *d = lineData();
    const XReportUnitScale &scale = output->scale();
    QPointF p1 = scale.mmToPixelPoint(pos + d->position());
    QPointF p2 = scale.mmToPixelPoint(pos + d->endPoint);

    if (d->autoHeight()) {
        // These are references, so the changes below land in p1 and p2 themselves. For a line
        // drawn from y 30 up to y 10, upper is p2 and lower is p1; at equal heights p1 counts as
        // upper.
        QPointF &upper = p2.y() < p1.y() ? p2 : p1;
        QPointF &lower = p2.y() < p1.y() ? p1 : p2;
        if (hasFitRect(d)) {
            // The fit rectangle is already in device pixels and is used without scaling.
            const QRectF fit = d->fitRect();
            upper.setY(fit.top());
            lower.setY(fit.top() + fit.height());
        } else if (d->fitTo() == 2) {
            lower.setY(upper.y() + scale.mmToPixel(d->zoneSize().height()));
        } else {
            // Without a zone, the line fills what the area has left below the start point: an area
            // of 50 mm and a start at 10 mm give a height of 40 mm.
            lower.setY(upper.y() + scale.mmToPixel(d->areaSize().height() - d->position().y()));
        }
    }
    double right = 0;
    if (d->pinToRight() && rightMarginX(output, &right)) {
        // Only the point further right moves, so the other end stays put. In a vertical line that
        // is p2.
        QPointF &outer = p1.x() > p2.x() ? p1 : p2;
        outer.setX(right);
    }

    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        // Works on a copy, so that the device width does not end up in the stored pen.
        QPen pen = d->pen;
        pen.setWidth(penWidthOn(output, true));
        painter->setPen(pen);
        painter->drawLine(p1, p2);
    }
    // The end may lie left of or above the start, which would give a negative width or height
    // without normalized(). The call is made even when there is no painter.
    output->renderItem(this, QRectF(p1, p2).normalized());
}

void XReportLineItem::applyGeometryMM()
{
    const XReportUnitScale screen;
    XReportLineData *d = lineData();
    // The default scale stands for the screen. Here the millimetre values are the source and the
    // pixel points are derived from them.
    d->pixelStart = screen.mmToPixelPoint(d->position());
    d->pixelEnd = screen.mmToPixelPoint(d->endPoint);
    applyPosMM();
}

void XReportLineItem::storeGeometryMM()
{
    const XReportUnitScale screen;
    XReportLineData *d = lineData();
    // The reverse of applyGeometryMM: an end point dragged through setLinePoints reaches the
    // millimetre data only here.
    d->setPosition(QPointF(screen.pixelToMm(d->pixelStart.x()), screen.pixelToMm(d->pixelStart.y())));
    d->endPoint = QPointF(screen.pixelToMm(d->pixelEnd.x()), screen.pixelToMm(d->pixelEnd.y()));
}

void XReportLineItem::applySizeMM()
{
}

void XReportLineItem::removeOffset()
{
    XReportLineData *d = lineData();
    // Start and end shift by the same amount, so length and slope are kept. applyOffset undoes
    // this as long as the offset has not changed in between.
    d->setPosition(d->position() - d->offset());
    d->endPoint -= d->offset();
}

void XReportLineItem::applyOffset()
{
    XReportLineData *d = lineData();
    d->setPosition(d->position() + d->offset());
    d->endPoint += d->offset();
}

void XReportLineItem::setLinePoints(const QPointF &point)
{
    // Design view: the dragged end point, in scene pixels.
    lineData()->pixelEnd = point;
}

void XReportLineItem::setDesignDefaults()
{
    setPoints(QPointF(0, 0), QPointF(20, 0));
    // Width 0 is Qt's cosmetic pen, one pixel wide at any zoom. It matters for the design view
    // only, since renderTo takes the width from lineWidth.
    setPen(QPen(Qt::black, 0));
}

void XReportLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const XReportLineData *d = lineData();
    painter->setPen(d->pen);
    // Item coordinates start at the line's first point, so only the difference counts: from (10,
    // 10) to (50, 30) is drawn as (0, 0) to (40, 20).
    painter->drawLine(QPointF(0, 0), d->pixelEnd - d->pixelStart);
}

// ---------------------------------------------------------------------------
// Rectangle

XReportRectItem::XReportRectItem(XReportDef *def, QGraphicsItem *parent)
    : XReportShapeItem(parent)
{
    m_data = newShapeData<XReportRectData>(XReportItemData::RectType, "rectangle", def);
}

void XReportRectItem::readShapeAttributes(XReportXMLReader *reader)
{
    // A missing attribute leaves the present roundness; with both at 0 the corners are square.
    if (reader->isAttrib(QStringLiteral("roundX")))
        rectData()->roundX = reader->attribToInt(QStringLiteral("roundX"));
    if (reader->isAttrib(QStringLiteral("roundY")))
        rectData()->roundY = reader->attribToInt(QStringLiteral("roundY"));
}

void XReportRectItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportRectData *d = rectData();
    const XReportUnitScale &scale = output->scale();
    QRectF rect(scale.mmToPixelPoint(pos + d->position()), scale.mmToPixelSize(d->size()));

    if (d->autoHeight()) {
        rect.setWidth(scale.mmToPixel(d->size().width()));
        if (d->fitTo() == 2)
            rect.setHeight(scale.mmToPixel(d->zoneSize().height()));
        else
            rect.setHeight(scale.mmToPixel(d->areaSize().height() - d->position().y()));
        // A usable fit rectangle overrides the height just set. moveTop shifts the rectangle
        // without resizing it, and setHeight then keeps that top edge.
        if (hasFitRect(d)) {
            const QRectF fit = d->fitRect();
            rect.moveTop(fit.top());
            rect.setHeight(fit.height());
        }
    }
    double right = 0;
    // The left edge stays and the width follows: left 100 and margin 700 give 600 pixels.
    if (d->pinToRight() && rightMarginX(output, &right))
        rect.setWidth(right - rect.left());

    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        QPen pen = d->pen;
        pen.setWidth(penWidthOn(output, true));
        painter->setPen(pen);
        painter->setBrush(d->brush);
        // With RelativeSize the radii are percentages of half the side: roundX 50 on a rectangle
        // 200 pixels wide gives a horizontal radius of 50 pixels.
        if (d->roundX > 0 || d->roundY > 0)
            painter->drawRoundedRect(rect, d->roundX, d->roundY, Qt::RelativeSize);
        else
            painter->drawRect(rect);
    }
    output->renderItem(this, rect);
}

void XReportRectItem::setDesignDefaults()
{
    setSize(QSizeF(36, 36));
    setPen(QPen(Qt::black, 0));
}

void XReportRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const XReportRectData *d = rectData();
    painter->setPen(d->pen);
    painter->setBrush(d->brush);
    // Starts at the origin because the graphics view has already moved the painter to the item's
    // position.
    const QRectF rect(QPointF(0, 0), size());
    if (d->roundX > 0 || d->roundY > 0)
        painter->drawRoundedRect(rect, d->roundX, d->roundY, Qt::RelativeSize);
    else
        painter->drawRect(rect);
}

// ---------------------------------------------------------------------------
// Ellipse

XReportEllipseItem::XReportEllipseItem(XReportDef *def, QGraphicsItem *parent)
    : XReportShapeItem(parent)
{
    m_data = newShapeData<XReportEllipseData>(XReportItemData::EllipseType, "ellipse", def);
}

void XReportEllipseItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportShapeData *d = shapeData();
    const XReportUnitScale &scale = output->scale();
    // The rectangle comes from position and size alone; autoHeight, pinToRight and the fit
    // rectangle have no effect on an ellipse.
    const QRectF rect(scale.mmToPixelPoint(pos + d->position()), scale.mmToPixelSize(d->size()));
    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        QPen pen = d->pen;
        pen.setWidth(penWidthOn(output, false));
        painter->setPen(pen);
        painter->setBrush(d->brush);
        painter->drawEllipse(rect);
    }
    output->renderItem(this, rect);
}

void XReportEllipseItem::setDesignDefaults()
{
    setSize(QSizeF(12, 12));
    setPen(QPen(Qt::black, 0));
}

void XReportEllipseItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The stored pen is used as it is, so lineWidth does not show in the design view.
    painter->setPen(shapeData()->pen);
    painter->setBrush(shapeData()->brush);
    painter->drawEllipse(QRectF(QPointF(0, 0), size()));
}
