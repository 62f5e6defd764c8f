/*
 * Holds the state that the concrete outputs share, such as the scale, the page options, the
 * painter and the choice of pages, with drawing steps that do nothing unless overridden. An output
 * makes its painter active first and then passes it to rotatePage() and preparePainter(). The null
 * output at the end draws nothing and takes its resolution and printer from a real output.
 */
#include "xreportoutput.h"

#include <QPainter>
#include <QTransform>

XReportOutput::XReportOutput(QObject *parent)
    : QObject(parent)
{
}

XReportOutput::~XReportOutput() = default;

void XReportOutput::setCopies(int copies)
{
    m_copies = copies;
}

void XReportOutput::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void XReportOutput::setWriteError(const QString &message)
{
    // The first error is kept, since later ones often follow from it; an empty message clears it.
    if (message.isEmpty() || m_writeError.isEmpty())
        m_writeError = message;
}

QString XReportOutput::writeErrorText(const QString &file, const QString &reason)
{
    // Both values are filled in by one call, so a "%2" inside the file name is left alone.
    return reason.isEmpty() ? tr("Cannot write file %1").arg(file) : tr("Cannot write file %1: %2").arg(file, reason);
}

void XReportOutput::renderItem(XReportItem *, const QRectF &)
{
}

int XReportOutput::resolution()
{
    return int(m_scale.dpi());
}

void XReportOutput::setResolution(int dpi)
{
    m_scale.setDpi(dpi);
}

QPrinter *XReportOutput::printer()
{
    return nullptr;
}

bool XReportOutput::renderSection(XReportSection *, XReportEvaluator *)
{
    return false;
}

void XReportOutput::beginSection(XReportSection *, XReportEvaluator *)
{
}

void XReportOutput::endSection(XReportSection *, XReportEvaluator *)
{
}

void XReportOutput::setOutputType(int type)
{
    m_outputType = type;
}

void XReportOutput::setPainter(QPainter *painter)
{
    // Takes ownership and deletes the painter held before.
    m_painter.reset(painter);
}

void XReportOutput::deletePainter()
{
    m_painter.reset();
}

void XReportOutput::rotatePage(QPainter *painter)
{
    if (!painter || !isRotated())
        return;
    qreal w = m_scale.mmToPixel(m_option.pageWidth());
    qreal h = m_scale.mmToPixel(m_option.pageHeight());
    if (m_option.pageOrientation() == 1)
        qSwap(w, h);
    QTransform transform;
    switch (m_rotation) {
    case 90:
        // Points are turned first and shifted afterwards: (x, y) becomes (-y, x) and then (h - y,
        // x), which lies on a page h wide and w high.
        transform.translate(h, 0);
        break;
    case 180:
        transform.translate(w, h);
        break;
    default: // 270 and -90
        transform.translate(0, w);
        break;
    }
    transform.rotate(m_rotation, Qt::ZAxis);
    // Replaces the painter's transform, so repeated calls do not add up.
    painter->setTransform(transform);
}

void XReportOutput::preparePainter(QPainter *)
{
}

bool XReportOutput::isRotated()
{
    return m_rotation == 90 || m_rotation == 180 || m_rotation == 270 || m_rotation == -90;
}

void XReportOutput::setFromToPage(int from, int to)
{
    m_fromPage = from;
    m_toPage = to;
}

void XReportOutput::setPageRange(const QString &range)
{
    if (range.isEmpty()) {
        m_pageList.clear();
        return;
    }
    // Adds to the pages already listed; an empty range clears them.
    addPageRangePart(range);
}

void XReportOutput::addPageRangePart(const QString &part)
{
    // "1,3-5" is split and each part handled by itself, which lists 1, 3, 4 and 5.
    if (part.contains(QLatin1Char(','))) {
        const QStringList parts = part.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &p : parts)
            addPageRangePart(p);
        return;
    }
    if (part.contains(QLatin1Char('-'))) {
        // A missing bound reads as 0: "-3" gives pages 1 to 3.
        const QStringList bounds = part.split(QLatin1Char('-'));
        int first = bounds.value(0).toInt(nullptr, 10);
        int second = bounds.value(1).toInt(nullptr, 10);
        // No page lies outside 1..9999; keep a huge range from flooding memory.
        first = qMax(first, 1);
        second = qMin(second, qMax(9999, m_toPage));
        for (int page = first; page <= second; ++page)
            m_pageList.append(page);
        return;
    }
    m_pageList.append(part.toInt(nullptr, 10));
}

bool XReportOutput::isPageInRange(int page) const
{
    if (page == 0)
        page = 1;
    // A page has to pass both the list and the limits: with 2 and 4 listed and limits 3 to 9999,
    // only page 4 is in range.
    if (!m_pageList.isEmpty() && !m_pageList.contains(page))
        return false;
    return page >= m_fromPage && page <= m_toPage;
}

// ---------------------------------------------------------------------------

XReportNullOutput::XReportNullOutput(XReportOutput *real, QObject *parent)
    : XReportOutput(parent),
      m_real(real)
{
    setOutputType(NullOutput);
    // No page is in this range, because page 0 counts as 1 and the upper limit is 0.
    setFromToPage(0, 0);
    if (real)
        scale().setDpi(real->scale().dpi());
}

bool XReportNullOutput::setup()
{
    return true;
}

void XReportNullOutput::cleanup()
{
}

void XReportNullOutput::begin()
{
}

void XReportNullOutput::end()
{
}

void XReportNullOutput::newPage()
{
}

QPrinter *XReportNullOutput::printer()
{
    return m_real ? m_real->printer() : nullptr;
}
