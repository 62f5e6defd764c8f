#include <QtTest>

#include "fileaccess.h"
#include "settingsturn.h"
#include "smalldisk.h"
#include "toolkitflavour.h"
#include "xsetting.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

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

// A user that owns nothing here, for the writes of an ordinary user.
const uid_t kUser = 12345;

// The key and value writer `writer` stores as its `n`th.
QString writerKey(int writer, int n)
{
    return QStringLiteral("w%1/k%2").arg(writer).arg(n, 3, 10, QLatin1Char('0'));
}

QString writerValue(int writer, int n)
{
    return QStringLiteral("v%1-%2").arg(writer).arg(n);
}

// Stores `count` keys of writer `writer`, one setValue() each; the number of
// them that the store refused.
int writeKeys(const QString &path, int writer, int count)
{
    int refused = 0;
    for (int n = 0; n < count; ++n) {
        XSetting ini;
        ini.setFileName(path);
        if (!ini.setValue(writerKey(writer, n), writerValue(writer, n)))
            ++refused;
    }
    return refused;
}

// Whether the file holds every key of `writers` writers of `count` keys
// each besides the `earlier` keys and the "mark" of settingsOf(): "" or
// what is wrong.
QString checkWriters(const QString &path, int writers, int count, int earlier)
{
    const QSettings read(path, QSettings::IniFormat);
    int lost = 0;
    QString first;
    for (int w = 0; w < writers; ++w) {
        for (int n = 0; n < count; ++n) {
            if (read.value(writerKey(w, n)).toString() != writerValue(w, n)) {
                if (lost++ == 0)
                    first = writerKey(w, n);
            }
        }
    }
    if (lost > 0)
        return QStringLiteral("%1 values lost, the first %2").arg(lost).arg(first);
    for (int i = 0; i < earlier; ++i) {
        const QString key = QStringLiteral("key%1").arg(i, 4, 10, QLatin1Char('0'));
        if (read.value(key).toString() != QString(100, QLatin1Char('a' + i % 26)))
            return key + QStringLiteral(" is lost");
    }
    if (read.value(QStringLiteral("mark")).toString() != QLatin1String("old"))
        return QStringLiteral("mark is ") + read.value(QStringLiteral("mark")).toString();
    const int expected = writers * count + earlier + 1;
    if (read.allKeys().size() != expected)
        return QStringLiteral("%1 keys, not %2").arg(read.allKeys().size()).arg(expected);
    return QString();
}

// The files in `folder`, hidden ones too.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The test program run again as a writer of its own ("--settings-child"):
//   write UID FILE KEY VALUE  stores one value (as user UID unless -1);
//                             exit code 0 when stored and read back and
//                             nothing was made in "/" or $TMPDIR
//   writer FILE N COUNT       waits for a line on its input, then stores
//                             COUNT keys as writer N; exit code: refusals
//   hold FILE                 takes the file's turn, says "held" and keeps
//                             it until it is killed
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    const QString mode = args.value(0);
    if (mode == QLatin1String("write") && args.size() == 5) {
        const int uid = args.at(1).toInt();
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
            return 3;
        // Nothing is made in "/" or the temporary folder while the
        // process runs (what is made there could stay if it were killed).
        const QString tmp = qEnvironmentVariable("TMPDIR");
        const QStringList rootBefore = filesIn(QStringLiteral("/"));
        const QStringList tmpBefore = filesIn(tmp);
        XSetting ini;
        ini.setFileName(args.at(2));
        if (!ini.setValue(args.at(3), args.at(4)))
            return 1;
        if (XSetting(ini).value(args.at(3)).toString() != args.at(4))
            return 2;
        return filesIn(QStringLiteral("/")) == rootBefore && filesIn(tmp) == tmpBefore ? 0 : 4;
    }
    if (mode == QLatin1String("writer") && args.size() == 4) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().isEmpty())
            return 100;
        return qMin(99, writeKeys(args.at(1), args.at(2).toInt(), args.at(3).toInt()));
    }
    if (mode == QLatin1String("hold") && args.size() == 2) {
        const SettingsTurn turn(args.at(1));
        if (!turn.isHeld() || !turn.isGuarded())
            return 1;
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            in.readAll();   // until the test kills it
        return 0;
    }
    return 100;
}

// A writer of the test's own, started at once and waiting for the word.
QProcess *startWriter(QObject *parent, const QStringList &args, const QString &folder)
{
    auto *process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setWorkingDirectory(folder);
    process->start(QCoreApplication::applicationFilePath(), QStringList{"--settings-child"} + args);
    return process;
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

    // A write needs nothing of the temporary folder ($TMPDIR): full,
    // read-only, not the user's, or not there, the value is stored all the
    // same, and nothing is made there (nor in "/"). Each write runs in a
    // new process, as the user named, on a settings folder of that user's.
    void unusableTemporaryFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("uid");
        QTest::newRow("full") << "full" << -1;
        QTest::newRow("read-only mount") << "read-only mount" << -1;
        QTest::newRow("read-only folder of the user's") << "0555 folder" << int(kUser);
        QTest::newRow("not writable by the user") << "root's folder" << int(kUser);
        QTest::newRow("missing, as root") << "missing" << -1;
        QTest::newRow("missing, as a user") << "missing" << int(kUser);
    }
    void unusableTemporaryFolder()
    {
        QFETCH(QString, kind);
        QFETCH(int, uid);
        QTemporaryDir base;
        QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString folder = base.filePath("settings");
        const QString path = folder + "/s.ini";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(path, "[General]\na=1\n"));
        const QString tmp = base.filePath("tmp");
        std::unique_ptr<SmallDisk> disk;
        if (kind == "full" || kind == "read-only mount") {
            disk = std::make_unique<SmallDisk>(tmp, 64);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
            if (kind == "full")
                QVERIFY(disk->leaveFree(0));
            else
                QCOMPARE(::mount(nullptr, QFile::encodeName(tmp).constData(), nullptr,
                                 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k"),
                         0);
        } else if (kind != "missing") {
            QVERIFY(QDir().mkpath(tmp));
            QVERIFY(::chmod(QFile::encodeName(tmp).constData(), kind == "0555 folder" ? 0555 : 0755) == 0);
            if (kind == "0555 folder")
                QVERIFY(::chown(QFile::encodeName(tmp).constData(), kUser, kUser) == 0);
        }
        if (uid >= 0) {
            for (const QString &p : {folder, path})
                QVERIFY(::chown(QFile::encodeName(p).constData(), uid_t(uid), gid_t(uid)) == 0);
        }
        const QStringList tmpBefore = filesIn(tmp);
        const QStringList rootBefore = filesIn("/");

        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.setWorkingDirectory(base.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(),
                     {"--settings-child", "write", QString::number(uid), path, "b", "2"});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);

        const QSettings read(path, QSettings::IniFormat);
        QCOMPARE(read.value("a").toString(), QString("1"));
        QCOMPARE(read.value("b").toString(), QString("2"));
        QCOMPARE(filesIn(folder), QStringList{"s.ini"});
        QCOMPARE(filesIn(tmp), tmpBefore);
        QCOMPARE(QFileInfo::exists(tmp), kind != "missing");
        QCOMPARE(filesIn("/"), rootBefore);
    }

    // Writers of one file at the same time, other processes or threads of
    // one, each storing keys of its own as fast as it can: every value is
    // stored (none waits so long that the store gives up), every key is in
    // the file at the end, and nothing but the file is left beside it.
    // The earlier file is a large one (about 110 KB), so that the writers
    // have a while to wait for each other.
    void concurrentWriters_data()
    {
        QTest::addColumn<int>("writers");
        QTest::addColumn<bool>("threads");
        QTest::newRow("4 processes") << 4 << false;
        QTest::newRow("8 processes") << 8 << false;
        QTest::newRow("8 threads") << 8 << true;
    }
    void concurrentWriters()
    {
        QFETCH(int, writers);
        QFETCH(bool, threads);
        const int count = 200;
        const int earlier = 1000;
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.conf");
        QVERIFY(writeFile(path, settingsOf(earlier)));
        if (threads) {
            std::atomic<int> refused(0);
            std::vector<std::thread> running;
            for (int w = 0; w < writers; ++w)
                running.emplace_back([&, w] { refused += writeKeys(path, w, count); });
            for (std::thread &t : running)
                t.join();
            QCOMPARE(refused.load(), 0);
        } else {
            QObject owner;
            QList<QProcess *> running;
            for (int w = 0; w < writers; ++w)
                running << startWriter(&owner, {"writer", path, QString::number(w), QString::number(count)}, dir.path());
            for (QProcess *p : running)
                QVERIFY(p->waitForStarted());
            for (QProcess *p : running) {
                p->write("go\n");
                QVERIFY(p->waitForBytesWritten());
            }
            for (QProcess *p : running) {
                QVERIFY(p->waitForFinished(240000));
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);   // the number of values refused
            }
        }
        QCOMPARE(checkWriters(path, writers, count, earlier), QString());
        QCOMPARE(filesIn(dir.path()), QStringList{"vesk.conf"});
    }

    // A writer killed while it has the turn: the writers waiting behind it
    // go on, store every value, and nothing is left beside the file.
    void writerKilledWithTheTurn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.conf");
        const QByteArray earlier = settingsOf(3);
        QVERIFY(writeFile(path, earlier));
        QObject owner;
        QProcess *holder = startWriter(&owner, {"hold", path}, dir.path());
        QVERIFY(holder->waitForStarted());
        QVERIFY(holder->waitForReadyRead(60000));
        QCOMPARE(holder->readLine(), QByteArray("held\n"));

        const int writers = 7;
        const int count = 50;
        QList<QProcess *> running;
        for (int w = 0; w < writers; ++w)
            running << startWriter(&owner, {"writer", path, QString::number(w), QString::number(count)}, dir.path());
        for (QProcess *p : running) {
            QVERIFY(p->waitForStarted());
            p->write("go\n");
            QVERIFY(p->waitForBytesWritten());
        }
        // Each has taken its ticket and waits: the count of tickets is the
        // length of the file that keeps the turns.
        const QString turns = SettingsTurn::lockPath(path);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(turns).size(), qint64(writers + 1), 60000);
        QCOMPARE(readFile(path), earlier);

        QCOMPARE(::kill(pid_t(holder->processId()), SIGKILL), 0);
        QVERIFY(holder->waitForFinished(60000));
        for (QProcess *p : running) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(checkWriters(path, writers, count, 3), QString());
        QCOMPARE(filesIn(dir.path()), QStringList{"vesk.conf"});
    }

    // The settings file keeps its ACL and its other extended attributes:
    // the owning group gains no write access from the ACL's mask, the
    // named user keeps theirs.
    void aclAndAttributesAreKept()
    {
        if (QStandardPaths::findExecutable("setfacl").isEmpty())
            QSKIP("setfacl is not installed (package acl)");
        QTemporaryDir dir;
        const QString path = dir.filePath("vesk.ini");
        QVERIFY(writeFile(path, settingsOf(3)));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        bool ok = false;
        const QString printed = FileAccess::commandOutput("setfacl", {"-m", "u:12345:rw", path}, &ok);
        QVERIFY2(ok, qPrintable(printed));
        QVERIFY(::setxattr(QFile::encodeName(path).constData(), "user.note", "keep", 4, 0) == 0);
        const QString acl = FileAccess::acl(path);
        QVERIFY2(acl.contains("user:12345:rw-") && acl.contains("group::r--"), qPrintable(acl));

        XSetting ini;
        ini.setFileName(path);
        QVERIFY(ini.setValue("mark", "new"));
        QCOMPARE(checkSettings(path, 3, "new"), QString());
        QCOMPARE(FileAccess::acl(path), acl);
        QCOMPARE(FileAccess::attribute(path, "user.note"), QByteArray("keep"));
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

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--settings-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestXSetting test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xsetting.moc"
