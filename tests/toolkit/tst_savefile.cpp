// Toolkit::writeWholeFile: a file is replaced whole or not at all, a full
// disk included.
#include <QtTest>

#include "savefile.h"
#include "smalldisk.h"

#include <QTemporaryDir>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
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
};

QTEST_GUILESS_MAIN(TestSaveFile)

#include "tst_savefile.moc"
