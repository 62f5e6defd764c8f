#pragma once

#include <QString>

// Reading the PDF files that reports and print jobs produce (poppler-utils).
namespace PdfFiles {

// pdfinfo's page count; -1 when it cannot be read.
int pages(const QString &file);
// pdftotext of the file (all pages, layout kept).
QString text(const QString &file);
// The file the CUPS PDF queue wrote into `folder` for a job of this title
// (cups-pdf names it "<title>...-job_<n>.pdf"), once it is complete; empty
// when none came within the time-out and the tests' queue (TALVERN_TEST_PRINTER)
// has no job left to do.
QString waitForPrinted(const QString &folder, const QString &title, int timeoutMs = 90000);

}
