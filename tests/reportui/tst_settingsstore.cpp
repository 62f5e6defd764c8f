// The report engine keeps the print preview window's size and place in the
// program's settings store: on a full disk the settings file stays as it was
// and, with room, the geometry joins the earlier settings.
#include <QtTest>

#include "dialoganswerer.h"
#include "frontendhost.h"
#include "smalldisk.h"
#include "xreport.h"
#include "xsetting.h"

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the print preview and closes it, as a user does.
void showPreview()
{
    DialogAnswerer dialogs;
    XReport report;
    report.runReportToQtPreview();
    QCOMPARE(dialogs.count(), 1);
}

}

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FrontEnd::installSettingsStore();
    }

    void previewGeometryOnAFullDisk_data()
    {
        QTest::addColumn<int>("freeKb");
        QTest::newRow("4 KB left") << 4;
        QTest::newRow("8 KB left") << 8;
    }
    void previewGeometryOnAFullDisk()
    {
        QFETCH(int, freeKb);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("config"), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk.path());
        const QString path = disk.path() + "/Talvern/vesk.conf";
        QVERIFY(QDir().mkpath(disk.path() + "/Talvern"));
        QByteArray before = "[General]\n";
        // About 12 KB: more than the disk has left in either row.
        for (int i = 0; i < 110; ++i)
            before += "key" + QByteArray::number(i) + '=' + QByteArray(100, char('a' + i % 26)) + '\n';
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), qint64(before.size()));
        }
        QVERIFY(disk.leaveFree(freeKb));

        showPreview();
        QCOMPARE(readFile(path), before);
        QCOMPARE(disk.entries(), QStringList{"Talvern/vesk.conf"});

        QVERIFY(disk.leaveFree(64));
        showPreview();
        QVERIFY(!XSetting().value("geometry/qtpreviewwindow").toByteArray().isEmpty());
        QCOMPARE(XSetting().value("key54").toString(), QString(100, QChar('a' + 54 % 26)));
        QCOMPARE(disk.entries(), QStringList{"Talvern/vesk.conf"});
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
