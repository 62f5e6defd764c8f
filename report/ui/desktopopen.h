#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens files and folders on the desktop (the file manager for a folder).
// Linux has no "select this file" of the file manager that works
// everywhere, so a file is shown by opening the folder that holds it.
// Tests install an opener that records the addresses instead.
namespace DesktopOpen {

using Opener = std::function<bool(const QUrl &url)>;

// Replaces the opener (QDesktopServices::openUrl); an empty function puts
// the desktop's back.
void setOpener(const Opener &opener);

bool openUrl(const QUrl &url);
// A file: its folder opens; a folder: the folder opens; anything else:
// nothing happens and the answer is false.
bool openFolderOf(const QString &path);

}
