/*
 * Provides a report item whose height and break points a test can set exactly. read() turns the
 * element into a list of line heights, updateValue() selects all lines, breakHeight() cuts the
 * selection to what fits, and renderTo() draws it and moves on to the remainder. These calls share
 * the half-open range m_start to m_end, so updateValue() has to come before a new value is laid
 * out, and breakHeight() before the renderTo() it limits.
 */
#pragma once

// A test item that breaks across pages: a block of numbered lines of a
// fixed height ("<block lines='N' lineHeight='mm' .../>"). Each painted
// part writes its lines as text, so the PDF shows which lines landed on
// which page. Registered under "block"; also under "crosstab" with the
// cross-table type id.

#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportxmlreader.h"

#include <QPainter>
#include <QVector>

class TestBlockItem : public XReportItem
{
public:
    TestBlockItem(XReportDef *def, int type, const QString &tag)
    {
        m_data = std::make_unique<XReportItemData>();
        m_data->setItemType(type);
        m_data->setTagName(tag);
        m_data->setReportDef(def);
    }

    bool read(XReportXMLReader *reader) override
    {
        XReportItem::read(reader);
        const int lines = qMax(1, reader->attribToInt(QStringLiteral("lines")));
        double lineHeight = reader->attribToDouble(QStringLiteral("lineHeight"));
        if (lineHeight <= 0)
            lineHeight = 5.0;
        // "heights" gives every line its own height.
        const QStringList heights =
            reader->attribToString(QStringLiteral("heights")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_heights.clear();
        for (const QString &h : heights)
            m_heights << h.toDouble();
        // The list of heights wins over lines and lineHeight: heights='4,6,10' gives three lines
        // whatever lines says.
        if (m_heights.isEmpty())
            m_heights = QVector<double>(lines, lineHeight);
        m_lines = m_heights.size();
        reader->skipUnknownElement();
        return true;
    }

    void updateValue(XReportOutput *, XReportEvaluator *) override
    {
        m_start = 0;
        m_end = m_lines;
    }

    // Measures what is still to be drawn, up to the last line and not to m_end, so it shrinks
    // after each part.
    QSizeF currentSizeMM() const override
    {
        return QSizeF(m_data->size().width(), height(m_start, m_lines));
    }

    bool canBreak() const override { return true; }

    double breakHeight(double space, XReportOutput *) override
    {
        int end = m_start;
        // The small tolerance lets lines that fill the space exactly still fit in spite of
        // rounding. With 5 mm lines and 12 mm left, two lines fit and 10 is returned.
        while (end < m_lines && height(m_start, end + 1) <= space + 1e-9)
            ++end;
        // Not even one line fits; the range stays as it was.
        if (end == m_start)
            return -1;
        m_end = end;
        return height(m_start, end);
    }

    bool hasBreak() const override { return m_start < m_lines; }

    void renderTo(XReportOutput *output, const QPointF &pos) override
    {
        QPainter *painter = output ? output->painter() : nullptr;
        const XReportUnitScale &scale = output->scale();
        for (int line = m_start; line < m_end; ++line) {
            const QPointF at = pos + m_data->position() + QPointF(0, height(m_start, line));
            if (painter) {
                const QRectF rect(scale.mmToPixelPoint(at),
                                  scale.mmToPixelSize(QSizeF(m_data->size().width(), qMin(m_heights.at(line), 8.0))));
                painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                                  QStringLiteral("%1 line %2").arg(id()).arg(line + 1));
            }
        }
        // The next part starts where this one ended; hasBreak() turns false once no line is left.
        m_start = m_end;
        m_end = m_lines;
    }

private:
    double height(int from, int to) const
    {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += m_heights.at(i);
        return sum;
    }

    QVector<double> m_heights{5.0};
    int m_lines = 1;
    int m_start = 0;
    int m_end = 1;
};
