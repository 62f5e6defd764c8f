#include "desktopopen.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

DesktopOpen::Opener &installedOpener()
{
    static DesktopOpen::Opener opener;
    return opener;
}

} // namespace

namespace DesktopOpen {

void setOpener(const Opener &opener)
{
    installedOpener() = opener;
}

bool openUrl(const QUrl &url)
{
    const Opener &opener = installedOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool revealFile(const QString &path)
{
    return openFolder(QFileInfo(path).absolutePath());
}

bool openFolder(const QString &path)
{
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}
