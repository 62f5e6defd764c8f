#pragma once

#include "xreportitem.h"

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QStringList>

class XReportBarcodeData : public XReportItemData
{
public:
    XReportBarcodeData() = default;

    // Symbology number of the barcode program.
    int barcodeType = 13;
    bool showText = true;
    // 1 bind, 2 box, anything else none.
    int borderType = 0;
    int borderWidth = 0;
    int whiteSpace = 0;
    double scale = 0.0;
    int heightRatio = 0;
    int columns = 0;
    int version = 0;
    int securityLevel = 0;
    int mode = 0;
    QColor foreColor = Qt::black;
    QColor backColor = Qt::white;
    int rotation = 0;
    QString primaryMessage;
    // The last output of the barcode program.
    QByteArray svg;
};

// A one- or two-dimensional barcode. The outside program zint encodes the
// code and prints the symbol as SVG; the item keeps that SVG and paints it.
class XReportBarcodeItem : public XReportItem
{
public:
    enum { MaxiCode = 57, QrCode = 58 };

    explicit XReportBarcodeItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    QPixmap picture(const QSize &size) override;
    bool isEmpty() const override;
    QList<int> sourceTypes() const override;

    // Runs the barcode program for the current code and keeps its output.
    // True when the program ran to its end; after any failure the SVG is
    // empty, so the item shows the error drawing and never an older symbol.
    bool generateSvg();

    // The program's arguments for the current settings; dataFile is the
    // file that carries the code for symbologies that take it from a file.
    QStringList zintArguments(const QString &dataFile = QString()) const;
    // The program to start: the definition's zint folder + "/zint", or
    // "zint" from the search path.
    QString zintProgram() const;

    QVariant code() const;
    QByteArray svg() const { return barcodeData()->svg; }
    XReportBarcodeData *barcodeData() const { return static_cast<XReportBarcodeData *>(m_data.get()); }

    void paintBarcode(QPainter *painter, const QRectF &rect);
    QPixmap toPixmap(const QSize &size);

    // Longest wait (milliseconds) for the program to start and to finish;
    // 30000 by default.
    static void setProcessTimeout(int milliseconds);
    static int processTimeout();
};
