#pragma once

#include "xreportitem.h"

#include <QBrush>
#include <QPen>
#include <QPointF>

// Pen, brush and line width (mm) shared by lines, rectangles and ellipses.
class XReportShapeData : public XReportItemData
{
public:
    XReportShapeData() = default;

    double lineWidth = 0.2;
    QPen pen;
    QBrush brush = QBrush(Qt::NoBrush);
};

class XReportLineData : public XReportShapeData
{
public:
    XReportLineData() = default;

    // The start point is the item position (mm).
    QPointF endPoint;
    // The line in screen pixels, for a designer.
    QPointF pixelStart;
    QPointF pixelEnd;
};

class XReportRectData : public XReportShapeData
{
public:
    XReportRectData() = default;

    // Corner roundness per axis, 0 to 99 (share of half the side).
    int roundX = 0;
    int roundY = 0;
};

class XReportEllipseData : public XReportShapeData
{
public:
    XReportEllipseData() = default;
};

// Base of the plain geometry items. Shapes have no per-row value and are
// never empty.
class XReportShapeItem : public XReportItem
{
public:
    explicit XReportShapeItem(QGraphicsItem *parent = nullptr);

    bool read(XReportXMLReader *reader) override;

    // Operations the shapes add.
    virtual bool hasNoBrush() const;
    virtual void setBrush(const QBrush &brush);
    virtual void setPen(const QPen &pen);

    XReportShapeData *shapeData() const { return static_cast<XReportShapeData *>(m_data.get()); }
    QPen pen() const { return shapeData()->pen; }
    QBrush brush() const { return shapeData()->brush; }
    double lineWidth() const { return shapeData()->lineWidth; }
    void setLineWidth(double mm) { shapeData()->lineWidth = mm; }

    // The line width on the output in whole device pixels; below one pixel
    // gives 0 (the one-pixel cosmetic pen) when cosmeticBelowOne is set.
    int penWidthOn(XReportOutput *output, bool cosmeticBelowOne) const;

protected:
    // Reads what follows the shape attributes (end points, corners).
    virtual void readShapeAttributes(XReportXMLReader *reader);
    // Device x of the page's right margin; false without a definition.
    bool rightMarginX(XReportOutput *output, double *x) const;
};

class XReportLineItem : public XReportShapeItem
{
public:
    explicit XReportLineItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    void setDesignDefaults() override;
    void applyGeometryMM() override;
    void storeGeometryMM() override;
    void applySizeMM() override;
    void removeOffset() override;
    void applyOffset() override;
    bool isSizable() const override;
    void setLinePoints(const QPointF &point) override;
    bool hasNoBrush() const override;

    XReportLineData *lineData() const { return static_cast<XReportLineData *>(m_data.get()); }
    QPointF startPoint() const { return m_data->position(); }
    QPointF endPoint() const { return lineData()->endPoint; }
    void setPoints(const QPointF &from, const QPointF &to);

protected:
    void readShapeAttributes(XReportXMLReader *reader) override;
};

class XReportRectItem : public XReportShapeItem
{
public:
    explicit XReportRectItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    void setDesignDefaults() override;

    XReportRectData *rectData() const { return static_cast<XReportRectData *>(m_data.get()); }
    int roundX() const { return rectData()->roundX; }
    int roundY() const { return rectData()->roundY; }

protected:
    void readShapeAttributes(XReportXMLReader *reader) override;
};

class XReportEllipseItem : public XReportShapeItem
{
public:
    explicit XReportEllipseItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    void setDesignDefaults() override;
};
