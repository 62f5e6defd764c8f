#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens files and folders through the desktop (the file manager, xdg-open).
// Every part of the print front end that shows a file or its folder goes
// through here, so tests can install an opener that records the addresses
// instead of starting programs.
//
//     DesktopOpen::revealFile(ReportView::reportFilePath(name));
//
//     QList<QUrl> opened;                       // in a test
//     DesktopOpen::setOpener([&](const QUrl &u) { opened << u; return true; });
namespace DesktopOpen {

using Opener = std::function<bool(const QUrl &url)>;

// Replaces the opener; an empty function restores QDesktopServices::openUrl.
void setOpener(const Opener &opener);

// Opens the address with the installed opener. False when it could not.
bool openUrl(const QUrl &url);
// Shows a file: there is no portable "select this file", so its folder opens.
bool revealFile(const QString &path);
// Opens a folder.
bool openFolder(const QString &path);

}
