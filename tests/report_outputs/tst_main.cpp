/*
 * Runs the report output test suites one after another under a single QApplication and returns
 * their summed results, so zero means that every suite passed.
 */
#include "testsuites.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed += runPreviewOutputTests(argc, argv);
    failed += runPreviewWidgetTests(argc, argv);
    failed += runHtmlOutputTests(argc, argv);
    failed += runExcelHtmlOutputTests(argc, argv);
    failed += runImageOutputTests(argc, argv);
    failed += runReportExportTests(argc, argv);
    failed += runMarkupFileTests(argc, argv);
    return failed;
}
