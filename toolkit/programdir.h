#pragma once

#include <QString>

// The program folder: the executable's folder, or the folder named by the
// environment variable TALVERN_PROGRAM_DIR (tests and packaged installs).
// Everything that needs the program folder asks here.
namespace ProgramDir {

QString path();
// Absolute path of a file or folder below the program folder.
QString filePath(const QString &relative);
// Makes the program folder the current folder; false when it cannot.
bool enter();

}
