/*
 * Makes a path absolute, turns it into a file URL and asks the desktop to open it. A refusal comes
 * back as false and is logged at debug level, below the category's default threshold.
 */
#include "desktopfiles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDesktopFiles, "talvern.orders.desktop", QtWarningMsg)

namespace DesktopFiles {

namespace {

bool openLocal(const QString &path)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        qCDebug(lcDesktopFiles) << "the desktop did not open" << path;
    return opened;
}

}

bool reveal(const QString &filePath)
{
    return openLocal(QFileInfo(filePath).absolutePath());
}

bool open(const QString &filePath)
{
    return openLocal(QFileInfo(filePath).absoluteFilePath());
}

}
