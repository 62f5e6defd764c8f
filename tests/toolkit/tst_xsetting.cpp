#include <QtTest>

#include "smalldisk.h"
#include "toolkitflavour.h"
#include "xsetting.h"

#include <sys/file.h>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A settings file of `keys` keys of about 100 characters each and a key
// "mark" of "old", as the store writes it.
QByteArray settingsOf(int keys)
{
    QByteArray text = "[General]\n";
    for (int i = 0; i < keys; ++i)
        text += "key" + QByteArray::number(i).rightJustified(4, '0') + '=' + QByteArray(100, char('a' + i % 26)) + '\n';
    return text + "mark=old\n";
}

// Whether the settings file holds the `keys` keys of settingsOf() and
// "mark" of `mark` (and, when given, "other" of `other`), and nothing else.
QString checkSettings(const QString &path, int keys, const QString &mark, const QString &other = QString())
{
    const QSettings read(path, QSettings::IniFormat);
    if (read.status() != QSettings::NoError)
        return QStringLiteral("the file does not read back");
    QStringList expected{QStringLiteral("mark")};
    for (int i = 0; i < keys; ++i) {
        const QString key = QStringLiteral("key%1").arg(i, 4, 10, QLatin1Char('0'));
        expected << key;
        if (read.value(key).toString() != QString(100, QLatin1Char('a' + i % 26)))
            return key + QStringLiteral(" is lost");
    }
    if (!other.isEmpty())
        expected << QStringLiteral("other");
    expected.sort();
    QStringList keysRead = read.allKeys();
    keysRead.sort();
    if (keysRead != expected)
        return QStringLiteral("keys: ") + keysRead.join(QLatin1Char(','));
    if (read.value(QStringLiteral("mark")).toString() != mark)
        return QStringLiteral("mark is ") + read.value(QStringLiteral("mark")).toString();
    if (!other.isEmpty() && read.value(QStringLiteral("other")).toString() != other)
        return QStringLiteral("other is ") + read.value(QStringLiteral("other")).toString();
    return QString();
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

    // Whatever the disk has left, a value is stored whole or not at all:
    // the file afterwards is the earlier one byte for byte (and the store
    // says false) or the earlier keys with the new value (and it says true),
    // never empty or cut short, and nothing is left beside it. On a tmpfs
    // and on exFAT (no hard links), over a file or through a symbolic link
    // to a file in another folder of the disk.
    void wholeOrAsItWas_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("freeKb");
        const struct {
            const char *name;
            SmallDisk::Kind kind;
        } kinds[] = {{"tmpfs", SmallDisk::Tmpfs}, {"exFAT", SmallDisk::Exfat}};
        for (const auto &k : kinds) {
            for (bool linked : {false, true}) {
                if (linked && k.kind == SmallDisk::Exfat)
                    continue;   // exFAT has no symbolic links
                for (int keys : {55, 190}) {   // about 6 KB and 20 KB
                    for (int freeKb = 0; freeKb <= 32; freeKb += 4) {
                        QTest::addRow("%s, %s, %d KB, %d KB left", k.name, linked ? "linked" : "plain file",
                                      keys == 55 ? 6 : 20, freeKb)
                            << int(k.kind) << linked << keys << freeKb;
                    }
                }
            }
        }
    }
    void wholeOrAsItWas()
    {
        QFETCH(int, kind);
        QFETCH(bool, linked);
        QFETCH(int, keys);
        QFETCH(int, freeKb);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 256, SmallDisk::Kind(kind));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.path() + "/conf/vesk.ini";
        const QString file = linked ? disk.path() + "/kept/settings.ini" : path;
        QVERIFY(QDir().mkpath(disk.path() + "/conf") && QDir().mkpath(disk.path() + "/kept"));
        const QByteArray before = settingsOf(keys);
        QVERIFY(writeFile(file, before));
        if (linked)
            QVERIFY(QFile::link("../kept/settings.ini", path));
        QVERIFY(disk.leaveFree(freeKb));

        XSetting ini;
        ini.setFileName(path);
        const bool stored = ini.setValue("mark", "new");
        if (stored)
            QCOMPARE(checkSettings(file, keys, "new"), QString());
        else
            QCOMPARE(readFile(file), before);
        QCOMPARE(ini.value("mark").toString(), QString(stored ? "new" : "old"));
        QStringList left{"conf/vesk.ini"};
        if (linked)
            left << "kept/settings.ini";
        QCOMPARE(disk.entries(), left);
        if (linked)
            QVERIFY(QFileInfo(path).isSymLink());
    }

    // A value the store could not write is not kept anywhere to be written
    // later: reads and writes that follow, once there is room again, see
    // the file as it is on the disk.
    void refusedValueIsNotWrittenLater_data()
    {
        QTest::addColumn<int>("laterFreeKb");
        QTest::newRow("4 KB free later") << 4;
        QTest::newRow("8 KB free later") << 8;
    }
    void refusedValueIsNotWrittenLater()
    {
        QFETCH(int, laterFreeKb);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.path() + "/vesk.ini";
        const QByteArray before = settingsOf(55);
        QVERIFY(writeFile(path, before));
        QVERIFY(disk.leaveFree(0));
        XSetting ini;
        ini.setFileName(path);
        QVERIFY(!ini.setValue("mark", "new"));
        QCOMPARE(ini.value("mark").toString(), QString("old"));

        QVERIFY(disk.leaveFree(laterFreeKb));
        XSetting again;
        again.setFileName(path);
        QCOMPARE(again.value("key0001").toString(), QString(100, 'b'));
        QCOMPARE(again.value("mark").toString(), QString("old"));
        QCOMPARE(readFile(path), before);
        QCOMPARE(disk.entries(), QStringList{"vesk.ini"});

        // With room, the next value joins every earlier one.
        QVERIFY(disk.leaveFree(64));
        QVERIFY(again.setValue("other", "x"));
        QCOMPARE(checkSettings(path, 55, "old", "x"), QString());
    }

    // An earlier file the store cannot read all of (a line cut short, a line
    // without "=") does not stop values being stored: what can be read of
    // it is kept with the new value, the next time as well.
    void malformedEarlierFile_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("last line cut short") << QByteArray("key00");
        QTest::newRow("a line without =") << QByteArray("no equals sign here\nlast=1\n");
    }
    void malformedEarlierFile()
    {
        QFETCH(QByteArray, tail);
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.ini");
        QVERIFY(writeFile(path, settingsOf(5) + tail));
        for (const char *value : {"new", "newer"}) {
            XSetting ini;
            ini.setFileName(path);
            QVERIFY(ini.setValue("mark", value));
            const QSettings read(path, QSettings::IniFormat);
            QCOMPARE(read.status(), QSettings::NoError);
            QCOMPARE(read.value("mark").toString(), QString(value));
            QCOMPARE(read.value("key0004").toString(), QString(100, 'e'));
            QCOMPARE(XSetting(ini).value("mark").toString(), QString(value));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vesk.ini"});
    }

    // What a writer stopped half way left beside the file (a new file of
    // this store, second names of an earlier version's) goes with the next
    // write; a new file another writer is still writing stays.
    void leftoversOfStoppedWriters()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.ini");
        QVERIFY(writeFile(path, settingsOf(3)));
        for (const char *name : {".vesk.ini.part-AbC123", "vesk.ini.kept-3735928559", "vesk.ini.check-12345"})
            QVERIFY(writeFile(dir.filePath(name), settingsOf(3)));
        // Another writer of the same file, still at work.
        QFile busy(dir.filePath(".vesk.ini.part-Zz9Zz9"));
        QVERIFY(busy.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(busy.handle(), LOCK_EX | LOCK_NB), 0);

        XSetting ini;
        ini.setFileName(path);
        QVERIFY(ini.setValue("mark", "new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({".vesk.ini.part-Zz9Zz9", "vesk.ini"}));
        busy.close();
        QVERIFY(ini.setValue("mark", "newer"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vesk.ini"});
    }

    // Values written one after the other, as fast as they come, are read
    // back as the last one written, also when the file keeps its size.
    void quickSuccessiveValues()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.ini");
        for (int i = 0; i < 40; ++i) {
            const QString value = QString::number(100 + i % 2 * 11 + i % 3);
            XSetting ini;
            ini.setFileName(path);
            QVERIFY(ini.setValue("width", value));
            QCOMPARE(XSetting(ini).value("width").toString(), value);
            QCOMPARE(QSettings(path, QSettings::IniFormat).value("width").toString(), value);
        }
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
