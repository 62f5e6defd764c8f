#pragma once

#include <QBrush>
#include <QChar>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QVariant>

class XReportOutput;
class XReportXMLReader;
class XReportXMLWriter;

// One border line of a cross table cell.
struct XReportCrossTabBorder
{
    QPen pen = QPen(Qt::black, 1, Qt::SolidLine);
    bool enabled = false;
    // Millimetres.
    double width = 0.1;
};

// How one of the nine kinds of cross table cell looks: font, colours,
// background, alignment, wrap, rotation, borders, number and date format,
// and a static text. The cross table stores each cell's value here and
// asks it to paint.
class XReportCrossTabItemCell
{
public:
    enum Border { Top = 0, Right = 1, Bottom = 2, Left = 3 };

    XReportCrossTabItemCell() = default;

    // Reads a "cell" element up to and including its end.
    bool read(XReportXMLReader *reader);
    // Draws into the device rectangle; padding in device units.
    void paint(XReportOutput *output, const QRectF &rect, double padding);
    // The text the cell shows for its kind and value.
    QString displayText() const;

    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QColor foreColor = Qt::black;
    QBrush background = QBrush(Qt::NoBrush);
    QString formatString;
    bool wordbreak = false;
    QVariant value;
    int fieldWidth = 0;
    QChar format = QLatin1Char('f');
    int precision = -1;
    bool blankIfZero = false;
    bool localized = false;
    bool formatting = false;
    QChar fillChar = QLatin1Char(' ');
    int kind = 0;
    int dataType = 0;
    int bgMode = 0;
    double rotation = 0;
    QString text;
    XReportCrossTabBorder borders[4];

private:
    void readBorder(XReportXMLReader *reader);
};
