/*
 * Starts the test program: it points the settings folder at a temporary directory, creates the
 * application object, registers probe items and in-memory data sources as report kinds, then runs
 * three suites in one process. The suites share those registrations, so they must be in place
 * before the first one runs. The exit code is the sum of what the suites return.
 */
#include "probes.h"
#include "testsuites.h"

#include <QApplication>
#include <QTemporaryDir>

int ProbeItem::alive = 0;
int MemoryDataSource::alive = 0;

void registerProbeKinds()
{
    XReportItem::registerKind(QStringLiteral("probe"), [](XReportDef *d) -> XReportItem * {
        return new ProbeItem(d);
    });
    XReportItem::registerKind(QStringLiteral("label"), [](XReportDef *d) -> XReportItem * {
        return new ProbeItem(d, 0x20001, QStringLiteral("label"));
    });
    XReportItem::registerKind(QStringLiteral("field"), [](XReportDef *d) -> XReportItem * {
        ProbeItem *item = new ProbeItem(d, 0x20002, QStringLiteral("field"));
        item->itemData()->setResourceType(1);
        return item;
    });
    XReportDataSourceFactory::registerKind(XReportDataSource::Text, [](QObject *parent) -> XReportDataSource * {
        return new MemoryDataSource(parent, XReportDataSource::Text);
    });
    XReportDataSourceFactory::registerKind(XReportDataSource::SQL, [](QObject *parent) -> XReportDataSource * {
        return new MemoryDataSource(parent, XReportDataSource::SQL);
    });
}

int main(int argc, char **argv)
{
    // Settings (registry.ini among them) live in a temporary folder.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    // Set before QApplication exists, so settings paths worked out afterwards already lead there.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    QApplication app(argc, argv);
    registerProbeKinds();
    int failed = 0;
    failed += runModelTests(argc, argv);
    failed += runReaderTests(argc, argv);
    failed += runBaseTests(argc, argv);
    return failed;
}
