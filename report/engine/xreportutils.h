#pragma once

#include <QList>
#include <QString>

// Small helpers shared by the engine: path macros, text files, alignment
// indexes, packed integer keys, integer lists, random ids, statistics.
namespace XReportUtils {

// Expands the path macros ({TEMP}, {HOME}, {CURR}, {XREPORT_DIR}, {ROOT}, ...)
// and resolves a relative path that does not exist against the folder of the
// current report definition (application property REPORT_PATH).
void expandPath(QString &path);
QString expandedPath(const QString &path);

// Sets the application property `name` to the folder of `filePath`.
void setPathProperty(const char *name, const QString &filePath);

// Reads a text file; empty lines are dropped, every other line ends in "\n".
bool fileToString(const QString &path, QString &text);
// Writes a text file with the named codec, replacing the earlier one whole
// or not at all.
bool stringToFile(const QString &path, const QString &text, const char *codecName);

int horizontalAlignToIndex(int alignment);
int indexToHorizontalAlign(int index);

int packPoint(int x, int y);
int packedX(int key);
int packedY(int key);

QString intListToString(const QList<int> &list);
void stringToIntList(const QString &text, QList<int> &list);

QString randomString(int length);

// Population standard deviation; NaN for an empty list.
double stdDeviation(const QList<double> &values);

} // namespace XReportUtils
