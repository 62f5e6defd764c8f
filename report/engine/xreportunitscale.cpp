/*
 * Converts between millimetres and pixels at one resolution, which is read once on construction.
 * mmToPixel() rounds to whole pixels and also serves the point and size versions, while
 * mmToRealPixel() and pixelToMm() keep fractions.
 */
#include "xreportunitscale.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

XReportUnitScale::XReportUnitScale()
    : m_dpi(96.0)
{
    // Without a GUI application there is no screen to ask, so 96 dpi stays.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_dpi = screen->logicalDotsPerInchX();
    }
}

int XReportUnitScale::mmToPixel(double mm) const
{
    double x = m_dpi * mm / 25.4;
    // Beyond the range of int (or NaN) the result is meaningless anyway; keep
    // the conversion defined.
    if (std::isnan(x))
        return 0;
    x = qBound(double(std::numeric_limits<int>::min() + 1), x, double(std::numeric_limits<int>::max() - 1));
    if (x >= 0)
        return int(x + 0.5);
    // A cast truncates toward zero, so negatives are shifted above zero before rounding: -2.6
    // gives i = -3, then int(0.9) + -3 = -3, and -2.4 gives int(1.1) + -3 = -2.
    const int i = int(x - 1);
    return int(x - i + 0.5) + i;
}

double XReportUnitScale::mmToRealPixel(double mm) const
{
    return m_dpi * mm / 25.4;
}

QPointF XReportUnitScale::mmToPixelPoint(const QPointF &mm) const
{
    return QPointF(mmToPixel(mm.x()), mmToPixel(mm.y()));
}

QSizeF XReportUnitScale::mmToPixelSize(const QSizeF &mm) const
{
    return QSizeF(mmToPixel(mm.width()), mmToPixel(mm.height()));
}

double XReportUnitScale::pixelToMm(double px) const
{
    return px / m_dpi * 25.4;
}

QSizeF XReportUnitScale::pixelToMmSize(const QSizeF &px) const
{
    return QSizeF(pixelToMm(px.width()), pixelToMm(px.height()));
}
