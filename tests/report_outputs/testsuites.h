/*
 * Declares the entry points of the output test suites, which take the arguments of main().
 */
#pragma once

int runPreviewOutputTests(int argc, char **argv);
int runPreviewWidgetTests(int argc, char **argv);
int runHtmlOutputTests(int argc, char **argv);
int runExcelHtmlOutputTests(int argc, char **argv);
int runImageOutputTests(int argc, char **argv);
int runReportExportTests(int argc, char **argv);
int runMarkupFileTests(int argc, char **argv);
