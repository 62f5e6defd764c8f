#pragma once

#include <QPen>
#include <QRectF>
#include <QString>

class QPainter;
class XReportDef;
class XReportOutput;
class XReportXMLReader;

// What the cross table and the table item share: the spacing and margins
// of the table in millimetres, the bottom of the space a table may fill on
// a page, and the picture of a table in the design view.
struct XReportTableFrame
{
    double tableSpacing = 0;
    double cellPadding = 0;
    double cellSpacing = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;

    // Reads the attributes of the same names that are present.
    void readFrame(XReportXMLReader *reader);
    // Device y of the page's bottom margin less the page footer.
    static double usableBottom(const XReportDef *def, XReportOutput *output);
    // A grid of 60 x 20 design pixels in the pen, the caption in the centre.
    static void paintDesign(QPainter *painter, const QRectF &rect, const QPen &pen, const QString &caption);
};
