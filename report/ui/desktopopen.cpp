/*
 * Opens addresses through one process-wide replaceable function and falls back to QDesktopServices
 * while it is empty; folder requests take the same path.
 */
#include "desktopopen.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace DesktopOpen {

namespace {

Opener &installedOpener()
{
    // Local to the function, so it is built on first use.
    static Opener opener;
    return opener;
}

} // namespace

void setOpener(const Opener &opener)
{
    installedOpener() = opener;
}

bool openUrl(const QUrl &url)
{
    const Opener &opener = installedOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool openFolderOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return openUrl(QUrl::fromLocalFile(info.absolutePath()));
    if (info.isDir())
        return openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    return false;
}

}
