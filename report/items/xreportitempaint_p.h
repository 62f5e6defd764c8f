#pragma once

// Small helpers shared by the item kinds of this folder (not exported).

#include "xreportoutput.h"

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

} // namespace XReportItemPaint
