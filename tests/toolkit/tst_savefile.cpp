// Toolkit::writeWholeFile: a file is replaced whole or not at all, a full
// disk included.
#include <QtTest>

#include <cstring>

#include "savefile.h"
#include "smalldisk.h"
#include "wholefile.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(int size, int seed = 7)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * seed) % 26);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

struct stat statOf(const QString &path)
{
    struct stat st;
    std::memset(&st, 0, sizeof st);
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}

class TestSaveFile : public QObject
{
    Q_OBJECT
private slots:
    void replacesTheFileAndKeepsItsAccessRights()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier and longer content");
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(Toolkit::writeWholeFile(path, "new"));
        QCOMPARE(readFile(path), QByteArray("new"));
        // Owner, group and others (the "user" bits only repeat those of whoever asks).
        QCOMPARE(QFile::permissions(path) & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.bin"});

        QVERIFY(Toolkit::writeWholeFile(path, QByteArray()));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void missingFolderFailsWithTheReason()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY(!Toolkit::writeWholeFile(dir.filePath("missing/a.bin"), "x", &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("freeKb");
        for (const SmallDisk::Case &c : SmallDisk::cases()) {
            QTest::addRow("earlier file, %s", c.name) << true << c.bytes << c.freeKb;
            QTest::addRow("no earlier file, %s", c.name) << false << c.bytes << c.freeKb;
        }
        QTest::addRow("earlier file, disk full") << true << 100 << 0;
    }
    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(bool, earlier);
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.path() + "/a.bin";
        const QByteArray before = bytesOf(5000);
        if (earlier) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), qint64(before.size()));
        }
        QVERIFY(disk.leaveFree(freeKb));

        QString why;
        QVERIFY(!Toolkit::writeWholeFile(path, bytesOf(bytes), &why));
        QCOMPARE(why, SmallDisk::noSpaceText());
        QCOMPARE(disk.entries(), earlier ? QStringList{"a.bin"} : QStringList());
        if (earlier)
            QCOMPARE(readFile(path), before);
    }

    // A replaced file keeps every mode bit and, where the writer may set
    // them (as root), its owner and group, also a file made read-only.
    void accessRightsAreKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        const bool root = ::geteuid() == 0;
        for (int mode : {0644, 0600, 0640, 0444, 04755, 02750}) {
            if (!root && !(mode & 0200))
                continue;   // a read-only file is not replaced for its owner
            QTest::addRow("%04o", mode) << mode << false;
            if (root)
                QTest::addRow("%04o, another user's", mode) << mode << true;
        }
    }
    void accessRightsAreKept()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        QVERIFY(writeFile(path, "earlier"));
        const QByteArray name = QFile::encodeName(path);
        if (otherOwner)
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        const struct stat before = statOf(path);

        QString why;
        QVERIFY2(Toolkit::writeWholeFile(path, "new", &why), qPrintable(why));
        QCOMPARE(readFile(path), QByteArray("new"));
        const struct stat after = statOf(path);
        QCOMPARE(QString::number(after.st_mode & 07777, 8), QString::number(mode, 8));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(filesIn(dir.path()), QStringList{"a.bin"});
    }

    // A new file gets the rights the process's umask leaves.
    void newFileFollowsTheUmask_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 002 << 0664;
    }
    void newFileFollowsTheUmask()
    {
        QFETCH(int, umask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const mode_t old = ::umask(mode_t(umask));
        const bool written = Toolkit::writeWholeFile(dir.filePath("new.bin"), "x");
        ::umask(old);
        QVERIFY(written);
        QCOMPARE(QString::number(statOf(dir.filePath("new.bin")).st_mode & 07777, 8), QString::number(mode, 8));
    }

    // A path that is a symbolic link stays one: the file it names (at the
    // end of a chain of links, made when missing) is replaced.
    void symbolicLinksStay_data()
    {
        QTest::addColumn<QStringList>("links");   // "name>target", the first one is written to
        QTest::addColumn<QString>("file");        // the file that gets the bytes
        QTest::addColumn<bool>("existed");
        QTest::newRow("to a file beside") << QStringList{"a.bin>b.bin"} << "b.bin" << true;
        QTest::newRow("to a file in another folder") << QStringList{"a.bin>sub/b.bin"} << "sub/b.bin" << true;
        QTest::newRow("chain of two") << QStringList{"a.bin>sub/c.bin", "sub/c.bin>sub/b.bin"} << "sub/b.bin" << true;
        QTest::newRow("to a missing file") << QStringList{"a.bin>sub/missing.bin"} << "sub/missing.bin" << false;
    }
    void symbolicLinksStay()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, file);
        QFETCH(bool, existed);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        if (existed)
            QVERIFY(writeFile(dir.filePath(file), "earlier"));
        for (const QString &link : links) {
            const QStringList parts = link.split('>');
            // Relative to the link's own folder.
            const QString from = dir.filePath(parts.at(0));
            QVERIFY(QFile::link(QFileInfo(from).dir().relativeFilePath(dir.filePath(parts.at(1))), from));
        }
        QString why;
        QVERIFY2(Toolkit::writeWholeFile(dir.filePath("a.bin"), "new", &why), qPrintable(why));
        QCOMPARE(readFile(dir.filePath(file)), QByteArray("new"));
        for (const QString &link : links)
            QVERIFY(QFileInfo(dir.filePath(link.section('>', 0, 0))).isSymLink());
        // Nothing else beside them.
        QStringList expected{file};
        for (const QString &link : links)
            expected << link.section('>', 0, 0);
        expected.sort();
        QStringList listed;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            listed << QDir(dir.path()).relativeFilePath(it.next());
        listed.sort();
        QCOMPARE(listed, expected);
    }

    // New files of writers that were stopped half way go with the next
    // write of the same file; those of a writer still at work, and those of
    // other files, stay.
    void leftoversOfStoppedWriters()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        QVERIFY(writeFile(path, "earlier"));
        for (const char *name : {".a.bin.part-AbC123", ".a.bin.part-x9Y8z7", ".b.bin.part-AbC123", ".a.bin.part-AbC1234"})
            QVERIFY(writeFile(dir.filePath(name), "left"));
        QFile busy(dir.filePath(".a.bin.part-Busy00"));
        QVERIFY(busy.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(busy.handle(), LOCK_EX | LOCK_NB), 0);

        QVERIFY(Toolkit::writeWholeFile(path, "new"));
        QCOMPARE(filesIn(dir.path()),
                 QStringList({".a.bin.part-AbC1234", ".a.bin.part-Busy00", ".b.bin.part-AbC123", "a.bin"}));
    }

    // Several files replace their targets together: when one of them cannot
    // be written (its disk is full) or put in place (its folder went away),
    // every target is as it was, on a file system that swaps files in one
    // step (tmpfs) and on one that does not (exFAT).
    void setOfFilesAllOrNone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");   // "full": its disk is full; "gone": its folder moved away
        for (const auto &k : {std::make_pair("tmpfs", SmallDisk::Tmpfs), std::make_pair("exFAT", SmallDisk::Exfat)}) {
            QTest::addRow("%s, all written", k.first) << int(k.second) << "";
            QTest::addRow("%s, second disk full", k.first) << int(k.second) << "full";
            QTest::addRow("%s, second folder gone", k.first) << int(k.second) << "gone";
        }
    }
    void setOfFilesAllOrNone()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        SmallDisk one(dir.filePath("one"), 256, SmallDisk::Kind(kind));
        if (!one.isMounted())
            QSKIP(qPrintable(one.error()));
        SmallDisk two(dir.filePath("two"), 256, SmallDisk::Kind(kind));
        QVERIFY2(two.isMounted(), qPrintable(two.error()));
        QVERIFY(QDir().mkpath(two.path() + "/sub"));
        const QStringList targets{one.path() + "/a.bin", one.path() + "/new.bin", one.path() + "/b.bin",
                                  two.path() + "/sub/c.bin"};
        QVERIFY(writeFile(targets.at(0), bytesOf(3000, 3)));
        QVERIFY(writeFile(targets.at(2), bytesOf(3000, 5)));
        QVERIFY(writeFile(targets.at(3), bytesOf(3000, 11)));
        if (failure == "full")
            QVERIFY(two.leaveFree(4));

        {
            WholeFile::Set files;
            for (int i = 0; i < targets.size(); ++i) {
                QFile *file = files.add(targets.at(i));
                QVERIFY2(file, qPrintable(files.reason()));
                file->write(bytesOf(20000, 17 + i));
            }
            if (failure == "gone")
                QVERIFY(QDir(two.path()).rename("sub", "moved"));
            const bool committed = files.commit();
            QCOMPARE(committed, failure.isEmpty());
            if (failure == "full") {
                QCOMPARE(files.failedPath(), targets.at(3));
                QCOMPARE(files.reason(), SmallDisk::noSpaceText());
            }
        }
        if (failure.isEmpty()) {
            for (int i = 0; i < targets.size(); ++i)
                QCOMPARE(readFile(targets.at(i)), bytesOf(20000, 17 + i));
        } else {
            QCOMPARE(readFile(targets.at(0)), bytesOf(3000, 3));
            QCOMPARE(readFile(targets.at(2)), bytesOf(3000, 5));
            QVERIFY(!QFileInfo::exists(targets.at(1)));
        }
        QCOMPARE(one.entries(), failure.isEmpty() ? QStringList({"a.bin", "b.bin", "new.bin"})
                                                  : QStringList({"a.bin", "b.bin"}));
        if (failure != "gone")
            QCOMPARE(two.entries(), QStringList{"sub/c.bin"});
        if (failure == "full")
            QCOMPARE(readFile(targets.at(3)), bytesOf(3000, 11));
    }

    // A buffered write that gets only part of its bytes onto a full disk
    // says why: the system's reason, not "Unknown error".
    void checkedFileGivesTheReason()
    {
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        QVERIFY(disk.leaveFree(8));
        WholeFile::Checked<QTemporaryFile> file(disk.path() + "/body.XXXXXX");
        QVERIFY(file.open());
        file.write(bytesOf(16 * 1024 - 100));
        QVERIFY(!file.writtenWhole());
        QCOMPARE(file.failure(), SmallDisk::noSpaceText());
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)

#include "tst_savefile.moc"
