#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QXmlStreamReader>

class QPainter;

// Paints the SVG that the barcode program prints (a root svg element, a
// description, a group with a fill colour, filled rectangles and texts)
// scaled into a target rectangle. An empty output, or one that starts with
// "error" in any case, is drawn as a message instead. One instance per
// paint.
class XReportSvgBarcodeReader : public QXmlStreamReader
{
public:
    XReportSvgBarcodeReader(QPainter *painter, const QByteArray &svg, const QRectF &target);

    // True when the stream was read without an error; false in error state
    // or after an XML error.
    bool paint(bool showText = true);

    bool isErrorState() const { return m_error; }
    QString errorText() const { return m_errorText; }
    double scale() const { return m_scale; }

protected:
    void readSvg();
    void drawText(const QString &text, const QPointF &position, const QString &fontFamily,
                  double fontSize, const QColor &color);
    void drawError();
    double doubleAttribute(const QString &name) const;

private:
    QPainter *m_painter;
    QRectF m_target;
    double m_scale = 0;
    bool m_showText = true;
    bool m_error = false;
    int m_svgWidth = -1;
    int m_svgHeight = -1;
    QString m_rootName = QStringLiteral("svg");
    QString m_errorText;
};
