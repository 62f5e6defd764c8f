#pragma once

#include <QString>

// Files and folders handed to the desktop (xdg-open): the file manager shows
// a file's folder, and a photo opens in the user's image program.
namespace DesktopFiles {

// Opens the folder that holds `filePath` in the file manager.
bool reveal(const QString &filePath);
// Opens the file in the program the desktop associates with it.
bool open(const QString &filePath);

}
