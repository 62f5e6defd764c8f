#pragma once

#include <QString>

// The file version text ("FileVersion" of the version resource) of a program
// file, read straight from its PE image: the first translation listed under
// \VarFileInfo\Translation selects the string table. Files that are not PE
// images, that carry no version resource or that are damaged give "".
QString fileVersion(const QString &filePath);
