#include "toolkitresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerToolkitResources()
{
    Q_INIT_RESOURCE(toolkit);
}

namespace Toolkit {

void initResources()
{
    static const bool registered = (registerToolkitResources(), true);
    Q_UNUSED(registered);
}

}
