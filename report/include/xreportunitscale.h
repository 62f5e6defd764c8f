#pragma once

#include "xreport_global.h"

#include <QPointF>
#include <QSizeF>

// Converts the millimetres of a report definition into device pixels and
// back at a given resolution.
class XREPORT_EXPORT XReportUnitScale
{
public:
    // Starts with the logical horizontal resolution of the desktop screen
    // (96 when there is no screen).
    XReportUnitScale();

    double dpi() const { return m_dpi; }
    void setDpi(double dpi) { m_dpi = dpi; }

    // dpi * mm / 25.4 rounded to the nearest integer, halves toward +inf.
    int mmToPixel(double mm) const;
    double mmToRealPixel(double mm) const;
    QPointF mmToPixelPoint(const QPointF &mm) const;
    QSizeF mmToPixelSize(const QSizeF &mm) const;
    double pixelToMm(double px) const;
    QSizeF pixelToMmSize(const QSizeF &px) const;

    static constexpr double pointsPerMm = 2.8346;

private:
    double m_dpi;
};
