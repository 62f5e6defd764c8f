/*
 * Returns the program's version from one literal compiled into it.
 */
#include "shellversion.h"

namespace ShellVersion {
QString current()
{
    return QStringLiteral("1.0.0");
}
}
