#include <QtTest>

#include "smalldisk.h"
#include "toolkitflavour.h"
#include "xsetting.h"

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// Settings land in a temporary folder for this test: the native store and
// relative INI names are redirected there before the first settings access.
class TestXSetting : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_work.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        QVERIFY(QDir::setCurrent(m_work.path()));
    }

    void missingKeyIsInvalid()
    {
        XSetting s;
        QVERIFY(!s.value("never_written").isValid());
        QCOMPARE(s.lastLocation(), QString());
    }

    void storesUnderTalvernVesk()
    {
        XSetting().setValue("reportWizardWidth", 812);
        QCOMPARE(XSetting().value("reportWizardWidth").toInt(), 812);
        QCOMPARE(QCoreApplication::organizationName(), QString("Talvern"));
        QCOMPARE(QCoreApplication::applicationName(), QString("vesk"));
        QVERIFY(QFile::exists(m_config.filePath("Talvern/vesk.conf")));
    }

    void plainSettingsShareTheStore()
    {
        XSetting().setValue("shared", "from-wrapper");
        {
            QSettings plain;
            QCOMPARE(plain.value("shared").toString(), QString("from-wrapper"));
            plain.setValue("plain", "from-plain");
        }
        QCOMPARE(XSetting().value("plain").toString(), QString("from-plain"));
    }

    void lastLocation_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("file in folder") << "/srv/reports/a.xml" << "/srv/reports";
        QTest::newRow("folder name") << "/srv/reports" << "/srv";
        QTest::newRow("relative file") << "sub/b.xml" << QDir(m_work.path()).absoluteFilePath("sub");
    }
    void lastLocation()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        XSetting().setLastLocation(given);
        QCOMPARE(XSetting().lastLocation(), stored);
        QCOMPARE(XSetting().value("last_location").toString(), stored);
    }

    void iniFileIsSeparateFromNativeStore()
    {
        XSetting().setValue("autosave", "native");
        XSetting ini;
        ini.setFileName("system.ini");
        QVERIFY(!ini.value("autosave").isValid());
        ini.setValue("autosave", "ini");
        QCOMPARE(ini.value("autosave").toString(), QString("ini"));
        QCOMPARE(XSetting().value("autosave").toString(), QString("native"));
        // The relative name is taken from the current folder.
        QVERIFY(QFile::exists(QDir(m_work.path()).filePath("system.ini")));
        XSetting again;
        again.setFileName("system.ini");
        QCOMPARE(again.value("autosave").toString(), QString("ini"));
    }

    // Values of every kind are stored (and said to be) as the store keeps them.
    void valuesOfEveryKindAreStored_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("number") << QVariant(812);
        QTest::newRow("fraction") << QVariant(0.1);
        QTest::newRow("truth") << QVariant(true);
        QTest::newRow("text") << QVariant(QString("门 A, \"b\"; c=d"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("text starting with @") << QVariant(QString("@Invalid()"));
        QTest::newRow("list") << QVariant(QStringList{"a", "b"});
        QTest::newRow("list of one") << QVariant(QStringList{"a"});
        QTest::newRow("empty list") << QVariant(QStringList());
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02\xff", 3));
        QTest::newRow("map") << QVariant(QVariantMap{{"w", 3}, {"h", "x"}});
        QTest::newRow("size") << QVariant(QSize(3, 4));
        QTest::newRow("no value") << QVariant();
    }
    void valuesOfEveryKindAreStored()
    {
        QFETCH(QVariant, value);
        XSetting ini;
        ini.setFileName(m_work.filePath("kinds.ini"));
        QVERIFY(ini.setValue("kind", value));
        const QSettings read(m_work.filePath("kinds.ini"), QSettings::IniFormat);
        QVERIFY(read.contains("kind"));
    }

    // The settings file is on a full disk. The settings store itself does
    // not notice when the end of a small file (under 16 KB) did not get onto
    // the disk, and leaves it cut short or empty: the earlier file must stay
    // as it was all the same, and the caller learns that nothing was stored.
    void fullDiskKeepsTheSettingsFile_data()
    {
        QTest::addColumn<int>("bytes");   // of the settings file
        QTest::addColumn<int>("freeKb");
        for (const SmallDisk::Case &c : SmallDisk::cases())
            QTest::newRow(c.name) << c.bytes << c.freeKb;
        QTest::newRow("a small file, 4 KB left") << 6000 << 4;
        QTest::newRow("disk full") << 6000 << 0;
    }
    void fullDiskKeepsTheSettingsFile()
    {
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        SmallDisk disk(m_work.filePath("disk"), 512);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.path() + "/system.ini";
        {
            QSettings earlier(path, QSettings::IniFormat);
            for (int i = 0; i < bytes / 110; ++i)
                earlier.setValue(QString("key%1").arg(i, 4, 10, QChar('0')), QString(100, QChar('v')));
            earlier.setValue("auto_save_dir", "/srv/earlier");
        }
        const QByteArray before = readFile(path);
        QVERIFY(before.size() > freeKb * 1024);
        QCOMPARE(before.size() > 16 * 1024, bytes > 16 * 1024);
        QVERIFY(disk.leaveFree(freeKb));

        XSetting ini;
        ini.setFileName(path);
        QVERIFY(!ini.setValue("auto_save_dir", "/srv/new"));
        QCOMPARE(readFile(path), before);
        QCOMPARE(disk.entries(), QStringList{"system.ini"});

        // With room again it is stored.
        QVERIFY(disk.leaveFree(bytes / 1024 + 64));
        QVERIFY(ini.setValue("auto_save_dir", "/srv/new"));
        QSettings after(path, QSettings::IniFormat);
        QCOMPARE(after.value("auto_save_dir").toString(), QString("/srv/new"));
        QCOMPARE(disk.entries(), QStringList{"system.ini"});
    }

    void tivolenUsesItsOwnApplicationName()
    {
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        XSetting().setValue("tivolen_key", 1);
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
        QCOMPARE(QCoreApplication::applicationName(), QString("Tivolen"));
        QVERIFY(QFile::exists(m_config.filePath("Talvern/Tivolen.conf")));
        QVERIFY(!XSetting().value("tivolen_key").isValid());
    }
};

QTEST_GUILESS_MAIN(TestXSetting)
#include "tst_xsetting.moc"
