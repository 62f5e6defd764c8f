#pragma once

// Helpers of the rendering tests: fixture paths and what poppler reads out
// of a PDF file.

#include <QString>
#include <QStringList>

namespace RenderTest {

// The fixture file of that name.
QString fixture(const QString &name);
// Number of pages of a PDF file (pdfinfo); -1 when it cannot be read.
int pdfPages(const QString &file);
// "W x H pts" page size of a PDF file (pdfinfo).
QString pdfPageSize(const QString &file);
// The text of a PDF file or of one page of it (pdftotext, layout kept);
// page 0 means every page.
QString pdfText(const QString &file, int page = 0);
// The non-empty lines of pdfText with runs of blanks squeezed to one.
QStringList pdfLines(const QString &file, int page = 0);
// Top of the first word equal to `word` on a page, in millimetres from the
// top of the page (pdftotext -bbox); -1 when it is not there.
double pdfWordTopMM(const QString &file, int page, const QString &word);
// True when every needle occurs in the text, in this order.
bool containsInOrder(const QString &text, const QStringList &needles, QString *missing = nullptr);
// Folder of the built programs.
QString binDir();
QString readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace RenderTest
