/*
 * Implements the item ownership and grid snapping of a report band, and leaves the hooks for
 * adding and moving items empty for subclasses.
 */
#include "xreportsection.h"

#include "xreportgroup.h"
#include "xreportitem.h"

#include <cstdlib>

XReportSection::XReportSection(QObject *parent)
    : QGraphicsScene(parent)
{
}

// Each list is emptied before its objects are deleted, so it never holds deleted pointers.
XReportSection::~XReportSection()
{
    const QList<XReportItem *> items = m_items;
    m_items.clear();
    qDeleteAll(items);
    const QList<XReportGroup *> groups = m_groups;
    m_groups.clear();
    qDeleteAll(groups);
}

// Drops the fraction, then rounds to the nearest grid line, with ties going towards zero. For grid
// 6, 10 gives 12 and 9 gives 6.
static double snapValue(double value, bool on, int grid)
{
    const int v = int(value);
    if (!on || grid <= 0)
        return v;
    const int q = v / grid;
    const int r = v % grid;
    int step = 0;
    if (2 * std::abs(r) > grid)
        step = r > 0 ? 1 : -1;
    return double((q + step) * grid);
}

double XReportSection::snapX(double x) const
{
    return snapValue(x, m_snapHorizontal, m_gridWidth);
}

double XReportSection::snapY(double y) const
{
    return snapValue(y, m_snapVertical, m_gridHeight);
}

QPointF XReportSection::snapToGrid(const QPointF &p) const
{
    return QPointF(snapX(p.x()), snapY(p.y()));
}

void XReportSection::beforeAddItem(XReportItem *)
{
}

void XReportSection::addReportItem(XReportItem *item)
{
    if (!item)
        return;
    if (item->itemData())
        item->itemData()->setSection(this);
    m_items.append(item);
}

void XReportSection::itemsMoved()
{
}

void XReportSection::itemMoved(XReportItem *)
{
}
