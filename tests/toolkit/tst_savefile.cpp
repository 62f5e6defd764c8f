// Toolkit::writeWholeFile: a file is replaced whole or not at all, a full
// disk included.
#include <QtTest>

#include <cstring>

#include "fileaccess.h"
#include "savefile.h"
#include "smalldisk.h"
#include "wholefile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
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

// A user and group that own nothing on this machine, and a third one.
const uid_t kOther = 12345;
const uid_t kThird = 65534;

// The bytes of page `i` of round `round` of the commit child, of differing sizes.
QByteArray pageBytes(int round, int i)
{
    return QByteArray("round ") + QByteArray::number(round) + " page " + QByteArray::number(i) + '\n'
        + bytesOf(20000 + 1000 * ((round * 7 + i) % 13), 3 + (round + i) % 20);
}

// This test program run as a process of its own (see main()): `mode` and
// its arguments, as the user `uid` unless it is root's.
QStringList childCommand(uid_t uid, const QStringList &arguments)
{
    QStringList command;
    if (uid != 0)
        command << "setpriv" << QString("--reuid=%1").arg(uid) << QString("--regid=%1").arg(uid) << "--clear-groups";
    return command << QCoreApplication::applicationFilePath() << arguments;
}

// Lets every user enter and read `path`.
bool openToAll(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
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
    // be written (its disk is full) or put in place (a folder took its name),
    // every target is as it was, on a file system that swaps files in one
    // step (tmpfs) and on one that does not (exFAT).
    void setOfFilesAllOrNone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");   // "full": its disk is full; "folder": its name became a folder
        for (const auto &k : {std::make_pair("tmpfs", SmallDisk::Tmpfs), std::make_pair("exFAT", SmallDisk::Exfat)}) {
            QTest::addRow("%s, all written", k.first) << int(k.second) << "";
            QTest::addRow("%s, second disk full", k.first) << int(k.second) << "full";
            QTest::addRow("%s, second target became a folder", k.first) << int(k.second) << "folder";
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
            if (failure == "folder") {
                // Someone put a folder in its place meanwhile: the last
                // file cannot be put in place.
                QVERIFY(QFile::remove(targets.at(3)));
                QVERIFY(QDir().mkpath(targets.at(3)));
                QVERIFY(writeFile(targets.at(3) + "/x", "x"));
            }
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
        if (failure == "folder")
            QCOMPARE(two.entries(), QStringList{"sub/c.bin/x"});
        else
            QCOMPARE(two.entries(), QStringList{"sub/c.bin"});
        if (failure == "full")
            QCOMPARE(readFile(targets.at(3)), bytesOf(3000, 11));
    }

    // Root writing in a shared folder (sticky, others may write it, as
    // /tmp), where another user may have put the name first: a link is
    // followed, and a file replaced, only when it belongs to root or to the
    // folder's owner; otherwise the write fails, says the folder, and
    // nothing changes. Elsewhere links are followed and a replaced file
    // keeps its owner.
    void sharedFolders_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<QString>("entry");     // "link": to a file of root's; "folder link": its folder is a link; "file"
        QTest::addColumn<uint>("entryOwner");
        QTest::addColumn<bool>("written");
        const uint root = 0;
        QTest::newRow("another user's link, shared folder") << 01777 << root << "link" << uint(kOther) << false;
        QTest::newRow("another user's folder link, shared folder") << 01777 << root << "folder link" << uint(kOther) << false;
        QTest::newRow("another user's link, shared folder of that user") << 01777 << uint(kOther) << "link" << uint(kOther) << true;
        QTest::newRow("own link, shared folder") << 01777 << root << "link" << root << true;
        QTest::newRow("another user's link, sticky folder of its group") << 01770 << root << "link" << uint(kOther) << true;
        QTest::newRow("another user's link, folder not sticky") << 0777 << root << "link" << uint(kOther) << true;
        QTest::newRow("another user's file, shared folder") << 01777 << root << "file" << uint(kOther) << false;
        QTest::newRow("another user's file, sticky folder of its group") << 01770 << root << "file" << uint(kOther) << false;
        QTest::newRow("another user's file, shared folder of that user") << 01777 << uint(kOther) << "file" << uint(kOther) << true;
        QTest::newRow("own file, shared folder") << 01777 << uint(kOther) << "file" << root << true;
        QTest::newRow("another user's file, folder not sticky") << 0777 << root << "file" << uint(kOther) << true;
    }
    void sharedFolders()
    {
        QFETCH(int, folderMode);
        QFETCH(uint, folderOwner);
        QFETCH(QString, entry);
        QFETCH(uint, entryOwner);
        QFETCH(bool, written);
        if (::geteuid() != 0)
            QSKIP("only root writes files of other users");
        QTemporaryDir dir;
        QVERIFY(openToAll(dir.path()));
        const QString shared = dir.filePath("shared");
        const QByteArray sharedName = QFile::encodeName(shared);
        QVERIFY(QDir().mkpath(shared + "/../private"));
        QVERIFY(::chown(sharedName.constData(), folderOwner, folderOwner) == 0);
        QVERIFY(::chmod(sharedName.constData(), mode_t(folderMode)) == 0);
        // Root's own file, which a link may name.
        const QString victim = dir.filePath("private/secret.txt");
        QVERIFY(writeFile(victim, "root's own\n"));
        const QString path = shared + "/out.txt";
        const QByteArray pathName = QFile::encodeName(path);
        QString replaced = victim;   // the file the write replaces when it may
        if (entry == "link") {
            QCOMPARE(::symlink("../private/secret.txt", pathName.constData()), 0);
            QCOMPARE(::lchown(pathName.constData(), entryOwner, entryOwner), 0);
        } else if (entry == "folder link") {
            QCOMPARE(::symlink("../private", QFile::encodeName(shared + "/to").constData()), 0);
            QCOMPARE(::lchown(QFile::encodeName(shared + "/to").constData(), entryOwner, entryOwner), 0);
            replaced = dir.filePath("private/out.txt");
            QVERIFY(writeFile(replaced, "root's own\n"));
        } else {
            replaced = path;
            QVERIFY(writeFile(path, "another user's\n"));
            QCOMPARE(::chown(pathName.constData(), entryOwner, entryOwner), 0);
            QCOMPARE(::chmod(pathName.constData(), 0666), 0);
        }
        const QString given = entry == "folder link" ? shared + "/to/out.txt" : path;
        const struct stat before = statOf(replaced);
        const QByteArray earlier = readFile(replaced);

        QString why;
        QCOMPARE(WholeFile::write(given, "root's report\n", &why), written);
        const struct stat after = statOf(replaced);
        if (written) {
            QCOMPARE(readFile(replaced), QByteArray("root's report\n"));
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
        } else {
            QCOMPARE(why, QString("Permission denied (%1 of another user in the shared folder %2)")
                              .arg(entry == "file" ? "replacing a file" : "following a symbolic link", shared));
            QCOMPARE(readFile(replaced), earlier);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_uid, before.st_uid);
        }
        if (entry != "file")
            QVERIFY(QFileInfo(given).isSymLink() || QFileInfo(shared + "/to").isSymLink());
        QStringList expected{entry == "folder link" ? "to" : "out.txt"};
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), expected);
    }

    // A user's write that the folder refuses says which folder and what it
    // refused, and leaves the file as it was.
    void refusalsNameTheFolder_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<QString>("reason");   // %1: the folder
        QTest::newRow("no new file in the folder") << 0755 << uint(0) << "Permission denied (making a new file in the folder %1)";
        QTest::newRow("another user's file in a shared folder")
            << 01777 << uint(kThird) << "Permission denied (replacing a file of another user in the shared folder %1)";
    }
    void refusalsNameTheFolder()
    {
        QFETCH(int, folderMode);
        QFETCH(uint, fileOwner);
        QFETCH(QString, reason);
        if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root and setpriv to write as another user");
        QTemporaryDir dir;
        QVERIFY(openToAll(dir.path()));
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QString path = folder + "/out.txt";
        QVERIFY(writeFile(path, "earlier\n"));
        // The user may write the file itself.
        QVERIFY(::chown(QFile::encodeName(path).constData(), fileOwner, fileOwner) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

        const QStringList command = childCommand(kOther, {"--child-write", path, "new"});
        bool ok = false;
        const QString printed = FileAccess::commandOutput(command.first(), command.mid(1), &ok);
        QVERIFY2(!ok, qPrintable(printed));
        QCOMPARE(printed.trimmed(), reason.arg(folder));
        QCOMPARE(readFile(path), QByteArray("earlier\n"));
        QCOMPARE(filesIn(folder), QStringList{"out.txt"});
    }

    // A replaced file keeps its ACL and its other extended attributes: no
    // one gets more access than before, the named users keep theirs. A file
    // without an ACL gets none of its folder's defaults.
    void aclAndAttributesAreKept_data()
    {
        QTest::addColumn<QStringList>("setup");   // setfacl arguments, each applied to the file ("-d ..." to its folder)
        QTest::newRow("a named user") << QStringList{"-m u:12345:rw"};
        QTest::newRow("a named group, group read only") << QStringList{"-m g:12345:rwx,g::r"};
        QTest::newRow("a mask narrower than the entries") << QStringList{"-m u:12345:rw,g::rw", "-m m::r"};
        QTest::newRow("no ACL, the folder's defaults name a user") << QStringList{"-d -m u:12345:rwx"};
    }
    void aclAndAttributesAreKept()
    {
        QFETCH(QStringList, setup);
        if (QStandardPaths::findExecutable("setfacl").isEmpty())
            QSKIP("setfacl is not installed (package acl)");
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QVERIFY(writeFile(path, "old\n"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        for (const QString &line : setup) {
            bool ok = false;
            const bool onFolder = line.startsWith("-d ");
            QStringList args = line.split(' ');
            args << (onFolder ? dir.path() : path);
            const QString printed = FileAccess::commandOutput("setfacl", args, &ok);
            QVERIFY2(ok, qPrintable(printed));
        }
        QCOMPARE(::setxattr(QFile::encodeName(path).constData(), "user.note", "keep", 4, 0), 0);
        const QString acl = FileAccess::acl(path);
        const uint mode = statOf(path).st_mode & 07777;

        QString why;
        QVERIFY2(WholeFile::write(path, "new\n", &why), qPrintable(why));
        QCOMPARE(readFile(path), QByteArray("new\n"));
        QCOMPARE(FileAccess::acl(path), acl);
        QCOMPARE(FileAccess::attribute(path, "user.note"), QByteArray("keep"));
        QCOMPARE(QString::number(statOf(path).st_mode & 07777, 8), QString::number(mode, 8));
    }

    // Where files cannot swap places in one step (exFAT), a set of files
    // put in place by a process that is killed on the way: every target is
    // at every moment its earlier or its new file, never missing; what the
    // process left beside them goes with the next write. On a tmpfs too.
    void killedWhilePuttingInPlace_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("exFAT") << int(SmallDisk::Exfat);
        QTest::newRow("tmpfs") << int(SmallDisk::Tmpfs);
    }
    void killedWhilePuttingInPlace()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 8192, SmallDisk::Kind(kind));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const int pages = 10;
        const auto target = [&](int i) { return disk.path() + QString("/r_p%1.png").arg(i + 1); };
        const auto commitRound = [&](int round, qint64 killAfterNs, qint64 *tookNs) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {"--child-commit", disk.path(), QString::number(pages), QString::number(round)});
            if (!child.waitForStarted() || !child.waitForReadyRead(60000) || !child.readLine().startsWith("committing"))
                return false;
            QElapsedTimer timer;
            timer.start();
            if (killAfterNs >= 0) {
                const struct timespec pause = {time_t(killAfterNs / 1000000000), long(killAfterNs % 1000000000)};
                ::nanosleep(&pause, nullptr);
                ::kill(pid_t(child.processId()), SIGKILL);
            }
            const bool ended = child.waitForFinished(60000);
            if (tookNs)
                *tookNs = timer.nsecsElapsed();
            return ended;
        };
        // The earlier pages, and how long putting a set in place takes.
        qint64 took = 0;
        QVERIFY(commitRound(0, -1, nullptr));
        QVERIFY(commitRound(1, -1, &took));
        for (int i = 0; i < pages; ++i)
            QCOMPARE(readFile(target(i)), pageBytes(1, i));

        // Killed at points spread over that time.
        const int rounds = 30;
        for (int round = 2; round < 2 + rounds; ++round) {
            QList<QByteArray> before;
            for (int i = 0; i < pages; ++i)
                before << readFile(target(i));
            QVERIFY(commitRound(round, took * (round - 2) / rounds, nullptr));
            for (int i = 0; i < pages; ++i) {
                const QByteArray now = readFile(target(i));
                QVERIFY2(QFileInfo::exists(target(i)), qPrintable(QString("round %1: page %2 is missing").arg(round).arg(i + 1)));
                QVERIFY2(now == before.at(i) || now == pageBytes(round, i),
                         qPrintable(QString("round %1: page %2 is neither its earlier nor its new file").arg(round).arg(i + 1)));
            }
        }
        // The next set removes what the killed ones left.
        QVERIFY(commitRound(99, -1, nullptr));
        QStringList expected;
        for (int i = 0; i < pages; ++i) {
            expected << QFileInfo(target(i)).fileName();
            QCOMPARE(readFile(target(i)), pageBytes(99, i));
        }
        expected.sort();
        QCOMPARE(disk.entries(), expected);
    }

    // A writer's own scratch file beside its target leaves no name behind
    // where the file system can do without one, and is removed by the next
    // write of the target where it cannot (exFAT) and the writer was killed.
    void scratchOfAKilledWriter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("named");
        QTest::newRow("exFAT") << int(SmallDisk::Exfat) << true;
        QTest::newRow("tmpfs") << int(SmallDisk::Tmpfs) << false;
    }
    void scratchOfAKilledWriter()
    {
        QFETCH(int, kind);
        QFETCH(bool, named);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 4096, SmallDisk::Kind(kind));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.path() + "/r.html";
        QVERIFY(writeFile(path, "earlier"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--child-scratch", path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // The new document and, where names are needed, the scratch file.
        QCOMPARE(disk.entries().size(), named ? 3 : 2);
        for (const QString &name : disk.entries())
            QVERIFY2(name == "r.html" || name.startsWith(".r.html.part-"), qPrintable(name));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(readFile(path), QByteArray("earlier"));

        QVERIFY(WholeFile::write(path, "new"));
        QCOMPARE(disk.entries(), QStringList{"r.html"});
        QCOMPARE(readFile(path), QByteArray("new"));
    }

    // Every name the disk takes can be written, also a long one in Chinese:
    // the names of the files beside it are never cut inside a character.
    void longChineseNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("files");   // written together
        for (const auto &k : {std::make_pair("exFAT", SmallDisk::Exfat), std::make_pair("tmpfs", SmallDisk::Tmpfs)}) {
            QTest::addRow("%s, one file", k.first) << int(k.second) << 1;
            QTest::addRow("%s, a set of two", k.first) << int(k.second) << 2;
        }
    }
    void longChineseNames()
    {
        QFETCH(int, kind);
        QFETCH(int, files);
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath("disk"), 4096, SmallDisk::Kind(kind));
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        // 84 characters of three bytes, 250 bytes with the suffix: where
        // 200 bytes end, a character is cut in two.
        QStringList names;
        for (int f = 0; f < files; ++f) {
            QString name;
            for (int i = 0; i < 82; ++i)
                name += QChar(0x4e00 + (i * 37 + f) % 2000);
            names << disk.path() + "/" + name + QString(".%1").arg(f);
            QCOMPARE(QFile::encodeName(QFileInfo(names.last()).fileName()).size(), 248);
            QVERIFY(writeFile(names.last(), "earlier"));
        }
        WholeFile::Set set;
        for (const QString &name : names) {
            QFile *file = set.add(name);
            QVERIFY2(file, qPrintable(set.reason()));
            file->write(QFile::encodeName(name));
        }
        QVERIFY2(set.commit(), qPrintable(set.failedPath() + ": " + set.reason()));
        for (const QString &name : names)
            QCOMPARE(readFile(name), QFile::encodeName(name));
        QCOMPARE(disk.entries().size(), files);
    }

    // Writers of one file at the same time: none takes another's new file
    // for a leftover, every write succeeds and the file is whole.
    void writersOfOneFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        QVERIFY(writeFile(path, "earlier"));
        std::atomic<int> failures{0};
        QStringList reasons;
        QMutex mutex;
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < 300; ++i) {
                    QString why;
                    if (!WholeFile::write(path, bytesOf(1000 + w, 3 + w), &why)) {
                        ++failures;
                        QMutexLocker locker(&mutex);
                        reasons << why;
                    }
                }
            });
        }
        for (std::thread &t : writers)
            t.join();
        QVERIFY2(failures == 0, qPrintable(QString("%1 writes failed: %2").arg(failures).arg(reasons.join("; "))));
        const QByteArray last = readFile(path);
        bool whole = false;
        for (int w = 0; w < 4; ++w)
            whole = whole || last == bytesOf(1000 + w, 3 + w);
        QVERIFY(whole);
        QCOMPARE(filesIn(dir.path()), QStringList{"a.bin"});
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

// The test program as a process of its own, for the tests above:
//   --child-write PATH TEXT      writes TEXT to PATH; prints why it failed
//   --child-commit FOLDER N R    writes round R of N pages into FOLDER, says
//                                "committing" and puts them in place
//   --child-scratch PATH         starts a new PATH with a scratch file of
//                                1 MB beside it, says "ready", and waits
int childMain(const QStringList &args)
{
    const QString mode = args.value(1);
    if (mode == "--child-write") {
        QString why;
        if (WholeFile::write(args.value(2), args.value(3).toUtf8(), &why))
            return 0;
        std::printf("%s\n", qPrintable(why));
        return 1;
    }
    if (mode == "--child-commit") {
        const int pages = args.value(3).toInt();
        const int round = args.value(4).toInt();
        WholeFile::Set set;
        for (int i = 0; i < pages; ++i) {
            QFile *file = set.add(args.value(2) + QString("/r_p%1.png").arg(i + 1));
            if (!file)
                return 2;
            file->write(pageBytes(round, i));
        }
        std::printf("committing\n");
        std::fflush(stdout);
        return set.commit() ? 0 : 3;
    }
    if (mode == "--child-scratch") {
        WholeFile::Set set;
        QFile *file = set.add(args.value(2));
        WholeFile::Checked<QFile> *scratch = set.scratch(args.value(2));
        if (!file || !scratch)
            return 2;
        file->write("head");
        scratch->write(bytesOf(1 << 20));
        if (!scratch->writtenWhole())
            return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return 2;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).startsWith("--child-"))
        return childMain(app.arguments());
    TestSaveFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefile.moc"
