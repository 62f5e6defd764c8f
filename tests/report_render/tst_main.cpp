/*
 * Runs the report-rendering test suites one after another in one process and returns the sum of
 * their results. The settings folder comes first, then the application object, then the two item
 * kinds, because the suites share all three. Both kinds build the same test block class and differ
 * in type number and kind name.
 */
#include "blockitem.h"
#include "testsuites.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // Settings (the print-preview geometry among them) live in a temporary
    // folder.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    // Set before the application object exists and before a QSettings is made, because Qt on Unix
    // looks up the user's settings folder through this variable.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvern"));
    QApplication::setApplicationName(QStringLiteral("tst_report_render"));
    XReportItem::registerKind(QStringLiteral("block"), [](XReportDef *d) -> XReportItem * {
        return new TestBlockItem(d, 0x7f001, QStringLiteral("block"));
    });
    XReportItem::registerKind(QStringLiteral("crosstab"), [](XReportDef *d) -> XReportItem * {
        return new TestBlockItem(d, XReportItemData::CrossTabType, QStringLiteral("crosstab"));
    });
    int failed = 0;
    failed += runEndToEndTests(argc, argv);
    failed += runFailureTests(argc, argv);
    failed += runTextOutputTests(argc, argv);
    failed += runTextDataSourceTests(argc, argv);
    failed += runHttpClientTests(argc, argv);
    failed += runPrinterOutputTests(argc, argv);
    failed += runRunnerTests(argc, argv);
    failed += runZoneTests(argc, argv);
    return failed;
}
