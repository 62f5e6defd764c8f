#pragma once

#include "xreportitem.h"

#include <QByteArray>
#include <QPixmap>

class XReportImageData : public XReportItemData
{
public:
    XReportImageData() = default;

    // Qt::AspectRatioMode: 0 ignore, 1 keep, 2 keep by expanding.
    int aspectRatioMode = Qt::KeepAspectRatio;
    // 0 fast, 1 smooth.
    int transformMode = 0;
    // 0 raw image bytes, 1 base64 text, 2 SVG text.
    int format = 0;
    int alignment = Qt::AlignLeft | Qt::AlignTop;
    QByteArray htmlWidth;
    QByteArray htmlHeight;
    QByteArray svgData;
    QPixmap pixmap;
};

// A picture from the definition (base64), a file, a data-source column, a
// report parameter or a URL, scaled into the item's rectangle.
class XReportImageItem : public XReportItem
{
public:
    enum Format { Binary = 0, Base64 = 1, Svg = 2 };

    explicit XReportImageItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    void refreshContent() override;
    QList<int> sourceTypes() const override;
    QPixmap picture(const QSize &size) override;

    // Loads the picture by resource type and format. False only when a
    // base64 or SVG file cannot be read.
    bool loadImage();

    XReportImageData *imageData() const { return static_cast<XReportImageData *>(m_data.get()); }
    QPixmap image() const { return imageData()->pixmap; }
    QByteArray htmlWidth() const { return imageData()->htmlWidth; }
    QByteArray htmlHeight() const { return imageData()->htmlHeight; }
    QByteArray svgData() const { return imageData()->svgData; }
    int format() const { return imageData()->format; }
    int alignment() const { return imageData()->alignment; }
    int aspectRatioMode() const { return imageData()->aspectRatioMode; }
    int transformMode() const { return imageData()->transformMode; }

    // The picture as PNG, base64 encoded.
    QByteArray toBase64() const;
    // The picture as an HTML fragment (text-document reports).
    QByteArray toHtml() const;

    // Device rectangle the picture takes when the section is painted at pos.
    QRectF pictureRect(XReportOutput *output, const QPointF &pos) const;

private:
    void loadFromBytes(const QByteArray &bytes);
    void loadFromUrl(const QString &url);
};
