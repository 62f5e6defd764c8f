/*
 * Reads a barcode symbol's SVG as a token stream and paints it straight away, without building a
 * document in between. The constructor only decides between symbol and message; paint() then draws
 * the message or walks the stream and hands the root element to readSvg(). That method fixes one
 * scale for both directions in m_scale, and rectangles and texts are placed with it relative to
 * the target's corner. The stream can be read only once, so a second paint() of a symbol finds
 * nothing left to draw.
 */
#include "xreportsvgbarcodereader.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

XReportSvgBarcodeReader::XReportSvgBarcodeReader(QPainter *painter, const QByteArray &svg, const QRectF &target)
    : QXmlStreamReader(svg), m_painter(painter), m_target(target)
{
    // The program prints "Error NNN: ..." on failure; any case counts.
    if (svg.isEmpty() || svg.left(5).toLower() == "error") {
        m_error = true;
        m_errorText = svg.isEmpty() ? QCoreApplication::translate("XReportSvgBarcodeReader", "Barcode error")
                                    : QString::fromUtf8(svg);
    }
}

bool XReportSvgBarcodeReader::paint(bool showText)
{
    if (!m_painter)
        return false;
    if (m_error) {
        // The stream is not touched in the error state; drawError() saves the painter itself
        // because paint() has not done so yet.
        drawError();
        return false;
    }
    m_painter->save();
    m_showText = showText;
    // raiseError() makes atEnd() true, so a root with another name ends the loop and turns the
    // result to false.
    while (!atEnd()) {
        readNext();
        if (isStartElement()) {
            if (name() == m_rootName)
                readSvg();
            else
                raiseError(QStringLiteral("Invalid SVG stream"));
        }
    }
    m_painter->restore();
    return !hasError();
}

void XReportSvgBarcodeReader::readSvg()
{
    bool ok = false;
    // A value with a unit such as "120mm" fails toInt() and is treated like a missing one.
    m_svgWidth = attributes().value(QLatin1String("width")).toInt(&ok);
    if (!ok)
        m_svgWidth = -1;
    m_svgHeight = attributes().value(QLatin1String("height")).toInt(&ok);
    if (!ok)
        m_svgHeight = -1;
    if (m_svgWidth <= 0 || m_svgHeight <= 0) {
        // No usable size: nothing to scale, so nothing is drawn.
        skipCurrentElement();
        return;
    }
    // Fits the width first, then gives way to the height: a 200 x 100 symbol in a 100 x 40 target
    // gets 0.5, but 100 * 0.5 = 50 exceeds 40, so the scale becomes 0.4.
    m_scale = m_target.width() / m_svgWidth;
    if (m_svgHeight * m_scale > m_target.height())
        m_scale = m_target.height() / m_svgHeight;

    m_painter->setPen(Qt::NoPen);
    m_painter->setClipRect(QRectF(m_target.x(), m_target.y(), m_target.width() + 1, m_target.height() + 1));
    QColor current(Qt::black);
    const double x0 = m_target.x();
    const double y0 = m_target.y();

    while (!atEnd()) {
        readNext();
        if (isEndElement())
            return;
        if (!isStartElement())
            continue;
        const QStringRef tag = name();
        if (tag == QLatin1String("g")) {
            const QStringRef fill = attributes().value(QLatin1String("fill"));
            if (!fill.isEmpty())
                current = QColor(fill.toString());
        } else if (tag == QLatin1String("desc")) {
            // Consumes the end element too; otherwise the end of the description would return from
            // the loop above before a bar is drawn.
            skipCurrentElement();
        } else if (tag == QLatin1String("rect")) {
            const double x = doubleAttribute(QStringLiteral("x"));
            const double y = doubleAttribute(QStringLiteral("y"));
            const double w = doubleAttribute(QStringLiteral("width"));
            const double h = doubleAttribute(QStringLiteral("height"));
            const QStringRef fill = attributes().value(QLatin1String("fill"));
            const QColor color = fill.isEmpty() ? current : QColor(fill.toString());
            m_painter->fillRect(QRectF(x0 + x * m_scale, y0 + y * m_scale, w * m_scale, h * m_scale), color);
            skipCurrentElement();
        } else if (tag == QLatin1String("text") && m_showText) {
            const QPointF position(doubleAttribute(QStringLiteral("x")), doubleAttribute(QStringLiteral("y")));
            // The attributes belong to the start element, so they are taken before
            // readElementText() moves the reader on.
            const QString family = attributes().value(QLatin1String("font-family")).toString();
            const double size = doubleAttribute(QStringLiteral("font-size"));
            const QStringRef fill = attributes().value(QLatin1String("fill"));
            const QColor color = fill.isEmpty() ? QColor(Qt::black) : QColor(fill.toString());
            const QString text = readElementText(QXmlStreamReader::IncludeChildElements);
            drawText(text, position, family, size, color);
        }
        // Anything else is passed over without its content: its own end
        // element then ends the symbol.
    }
}

void XReportSvgBarcodeReader::drawText(const QString &text, const QPointF &position, const QString &fontFamily,
                                       double fontSize, const QColor &color)
{
    const QString trimmed = text.trimmed();
    QFont font(fontFamily);
    // Truncated to whole pixels; setPixelSize() needs a value above 0, so a missing or tiny size
    // leaves the font's default.
    const int pixelSize = int(fontSize * m_scale);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font, m_painter->device());
    m_painter->setFont(font);
    m_painter->setPen(QPen(QBrush(color), 1, Qt::SolidLine));
    m_painter->setBrush(Qt::NoBrush);
    const int halfWidth = metrics.horizontalAdvance(trimmed) / 2;
    // x is the middle of the text and y its baseline: x = 50 at scale 2 with a text 31 wide starts
    // at 100 - 15 = 85 from the target's left edge.
    const QPointF at(position.x() * m_scale - halfWidth + m_target.x(), position.y() * m_scale + m_target.y());
    m_painter->drawText(at, trimmed);
}

void XReportSvgBarcodeReader::drawError()
{
    m_painter->save();
    m_painter->setFont(QFont(QStringLiteral("Arial"), 8));
    m_painter->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));
    m_painter->drawText(m_target, Qt::AlignCenter | Qt::TextWordWrap, m_errorText);
    m_painter->restore();
}

double XReportSvgBarcodeReader::doubleAttribute(const QString &name) const
{
    bool ok = false;
    const double value = attributes().value(name).toDouble(&ok);
    // A missing or unreadable number counts as 0, so a rect without x starts at the left edge.
    return ok ? value : 0.0;
}
