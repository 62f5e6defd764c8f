#pragma once

// Small helpers shared by the item kinds of this folder (not exported).

#include "xreportoutput.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <optional>

namespace XReportItemPaint {

// Outputs that draw with a painter: preview, Qt preview, printer, PDF, the
// painter-based kind 5 and image.
inline bool paintsOn(const XReportOutput *output)
{
    if (!output)
        return false;
    switch (output->outputType()) {
    case 0: case 1: case 2: case 3: case 5: case 6:
        return true;
    default:
        return false;
    }
}

// The output's painter when items may draw on it, else null.
inline QPainter *painterFor(const XReportOutput *output)
{
    return paintsOn(output) ? output->painter() : nullptr;
}

// Sets the font on the painter, unless the painter still has the font
// this function last set for an equal request. Setting a font makes a new
// font for the device, and the next text looks its font engine up again;
// the items of a band mostly share a font, so most items skip all that.
inline void setFont(QPainter *painter, const QFont &font)
{
    struct Last {
        QPainter *painter = nullptr;
        QFont requested;
        QFont onPainter;
    };
    // Kept to the end of the program (fonts must not outlive the
    // application object).
    static Last *last = new Last;
    if (last->painter == painter && last->requested == font && painter->font() == last->onPainter)
        return;
    painter->setFont(font);
    last->painter = painter;
    last->requested = font;
    last->onPainter = painter->font();
}

// The metrics of the font on the device. Measuring on a device sets the
// font up for the device's resolution and looks its font engine up; the
// metrics last asked for are kept, as items measure row after row with one
// font on one output.
inline const QFontMetricsF &fontMetrics(const QFont &font, QPaintDevice *device)
{
    struct Last {
        QFont font;
        int dpi = 0;
        std::optional<QFontMetricsF> metrics;
    };
    static Last *last = new Last;
    const int dpi = device->logicalDpiY();
    if (!last->metrics || last->dpi != dpi || !(last->font == font)) {
        last->metrics.emplace(font, device);
        last->font = font;
        last->dpi = dpi;
    }
    return *last->metrics;
}

} // namespace XReportItemPaint
