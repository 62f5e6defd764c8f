// The page bridge's way into the photo marking window.
#include "vqjavascript.h"

#include "photodialog.h"

void VqJavascript::showMarkPhoto(QString uid, QString pid)
{
    // One window for the whole program; every call loads the page's order into it.
    photoWindow = PhotoDialog::open(QStringLiteral("MarkPhoto"), uid, pid);
    photoWindow->showMaximized();
}
