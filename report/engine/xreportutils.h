#pragma once

#include "xreport_global.h"

#include <QList>
#include <QString>

// Small helpers shared by the engine: path macros, text files, alignment
// indexes, packed integer keys, integer lists, random ids, statistics.
namespace XReportUtils {

// Expands the path macros ({TEMP}, {HOME}, {CURR}, {XREPORT_DIR}, {ROOT}, ...)
// and resolves a relative path that does not exist against the folder of the
// current report definition (application property REPORT_PATH).
XREPORT_EXPORT void expandPath(QString &path);
XREPORT_EXPORT QString expandedPath(const QString &path);

// Sets the application property `name` to the folder of `filePath`.
XREPORT_EXPORT void setPathProperty(const char *name, const QString &filePath);

// Reads a text file; empty lines are dropped, every other line ends in "\n".
XREPORT_EXPORT bool fileToString(const QString &path, QString &text);
// Writes a text file (replacing it) with the named codec.
XREPORT_EXPORT bool stringToFile(const QString &path, const QString &text, const char *codecName);

XREPORT_EXPORT int horizontalAlignToIndex(int alignment);
XREPORT_EXPORT int indexToHorizontalAlign(int index);

XREPORT_EXPORT int packPoint(int x, int y);
XREPORT_EXPORT int packedX(int key);
XREPORT_EXPORT int packedY(int key);

XREPORT_EXPORT QString intListToString(const QList<int> &list);
XREPORT_EXPORT void stringToIntList(const QString &text, QList<int> &list);

XREPORT_EXPORT QString randomString(int length);

// Population standard deviation; NaN for an empty list.
XREPORT_EXPORT double stdDeviation(const QList<double> &values);

} // namespace XReportUtils
