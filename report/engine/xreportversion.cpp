#include "xreport_global.h"

// Version of the engine library, for diagnostics.
XREPORT_EXPORT const char *xreportLibraryVersion()
{
    return "1.0";
}
