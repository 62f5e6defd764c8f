#include "templateimages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTemplateImages()
{
    Q_INIT_RESOURCE(templateimages);
}

namespace ReportUi {

void initTemplateImages()
{
    static const bool registered = (registerTemplateImages(), true);
    Q_UNUSED(registered);
}

}
