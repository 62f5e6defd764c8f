/*
 * Registers both metatypes once, through a static initialised on the first call.
 */
#include "scriptpin.h"

void registerScriptPinTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<scriptPin>("scriptPin");
        qRegisterMetaType<QList<scriptPin>>("QList<scriptPin>");
        return true;
    }();
    Q_UNUSED(registered);
}
