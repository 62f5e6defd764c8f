/*
 * QPainter passes its drawing calls to the device's engine, which keeps each text with its page,
 * mapped position and font, and adds up the shapes. The output's begin() creates that painter,
 * newPage() raises the page number stamped on later texts, and end() deletes the painter. The
 * engine belongs to the device, so the records can be read after end(). Nothing resets them, so a
 * second run on the same output would add to the first.
 */
#pragma once

// An output whose painter records the texts drawn (page, position in device
// pixels, text) instead of rasterising them; lines and rectangles are
// counted. Reports run onto it through XReport like onto any output.

#include "xreportoutput.h"

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <climits>

struct RecordedText
{
    int page = 1;
    QPointF pos;
    QString text;
    QFont font;
};

class TextRecordingEngine : public QPaintEngine
{
public:
    // With all features claimed, QPainter leaves transforms to the engine instead of applying them
    // itself, so updateState() has to track them.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & QPaintEngine::DirtyTransform)
            m_transform = changed.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++shapes; }
    void drawPath(const QPainterPath &) override { ++shapes; }
    void drawLines(const QLineF *, int lineCount) override { shapes += lineCount; }
    void drawRects(const QRectF *, int rectCount) override { shapes += rectCount; }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The point arrives in painter coordinates. Under a shift of (10, 20), a text drawn at (5,
        // 5) is recorded at (15, 25).
        texts << RecordedText{ page, m_transform.map(p), item.text(), item.font() };
    }
    Type type() const override { return QPaintEngine::User; }

    int page = 1;
    int shapes = 0;
    QList<RecordedText> texts;

private:
    QTransform m_transform;
};

class TextRecordingDevice : public QPaintDevice
{
public:
    TextRecordingDevice(int dpi, const QSize &size) : m_dpi(dpi), m_size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }

    // Mutable because paintEngine() is const but has to return a pointer through which QPainter
    // changes the engine.
    mutable TextRecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / m_dpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale, so returning the scale itself means a ratio of
        // 1.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int m_dpi;
    QSize m_size;
};

// A4 at the given resolution; pages counted by newPage.
class TextRecordingOutput : public XReportOutput
{
    Q_OBJECT
public:
    // At 150 dpi the page is 1240 by 1754 pixels.
    explicit TextRecordingOutput(int dpi = 150, int type = PdfOutput)
        : m_device(dpi, QSize(qRound(210 * dpi / 25.4), qRound(297 * dpi / 25.4)))
    {
        setOutputType(type);
        scale().setDpi(dpi);
    }
    // The painter must go before the device it paints on; this body runs before m_device is
    // destroyed, even if end() was never called.
    ~TextRecordingOutput() override { deletePainter(); }

    bool setup() override { return true; }
    void cleanup() override {}
    void begin() override { setPainter(new QPainter(&m_device)); }
    void end() override { deletePainter(); }
    void newPage() override { ++m_device.engine.page; }

    const QList<RecordedText> &texts() const { return m_device.engine.texts; }
    int pages() const { return m_device.engine.page; }
    int shapes() const { return m_device.engine.shapes; }

private:
    TextRecordingDevice m_device;
};
