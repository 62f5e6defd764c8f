/*
 * Checks packing a folder and unpacking it again with Zip, including what is left on disk when
 * either fails. Each test builds its own temporary folder, so the tests share no state and can run
 * in any order. The helpers write source files, read whole trees back for comparison and produce
 * data that stays large when packed. Expected failures are judged twice, by the false result and
 * by the files found afterwards.
 */
#include "testsuites.h"

#include "smalldisk.h"
#include "zip.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A failed check in here leaves only this helper: the test is marked as failed, but its next
// statement still runs.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Relative path -> content of every file below a folder.
QMap<QString, QByteArray> tree(const QString &root)
{
    // Relative keys make trees under different roots comparable. Only files are listed, so a
    // missing empty folder would go unnoticed.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

// Bytes that do not compress.
QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    // A fixed start value gives the same bytes on each run.
    quint32 state = 7;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The arithmetic wraps at 32 bits, and the top byte is used because the low bits of such a
        // generator repeat after a few steps. From 7 the first state is 3429651764, which gives
        // the byte 204.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// A missing file and an empty one both give an empty array, so compare the result with content
// that is not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDirZip : public QObject
{
    Q_OBJECT

private slots:
    void compressesRecursively();
    void failedCompressLeavesNoArchive_data();
    void failedCompressLeavesNoArchive();
    void extractOnAFullDiskKeepsTheEarlierFile_data();
    void extractOnAFullDiskKeepsTheEarlierFile();
    void extractWritesNothingOutsideTheFolder();
};

void TestDirZip::compressesRecursively()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    QByteArray big(300000, '\0');
    // The product is formed in 64 bits: for the last index, 299999 * 7919 = 2375692081 is beyond
    // the range of a 32-bit int.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((qint64(i) * 7919) % 251);
    writeFile(source + QStringLiteral("/a.txt"), "alpha");
    writeFile(source + QStringLiteral("/sub/b.txt"), "beta");
    writeFile(source + QStringLiteral("/sub/deeper/订单.bin"), big);
    writeFile(source + QStringLiteral("/empty.txt"), QByteArray());
    writeFile(source + QStringLiteral("/.hidden"), "hidden files belong to the folder too");

    const QString archive = dir.filePath(QStringLiteral("pack.zip"));
    Zip zip(archive, source);
    QVERIFY(zip.doCompress());
    QVERIFY(QFileInfo(archive).isFile());

    QStringList names = JlCompress::getFileList(archive);
    // Entry names are relative to the packed folder, without "src" in front.
    QVERIFY(names.contains(QStringLiteral("sub/b.txt")));
    QVERIFY(names.contains(QStringLiteral("sub/deeper/订单.bin")));
    QVERIFY(names.contains(QStringLiteral(".hidden")));

    const QString target = dir.filePath(QStringLiteral("out"));
    QVERIFY(Zip(archive, target).doExtract());
    // The round trip covers the contents, including the empty and the hidden file.
    QCOMPARE(tree(target), tree(source));
}

void TestDirZip::failedCompressLeavesNoArchive_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("archive");
    QTest::newRow("missing folder") << "missing" << "pack.zip";
    // Here the source is fine, but the archive's parent is the file a.txt, so no archive can be
    // created there.
    QTest::newRow("archive below a file") << "src" << "src/a.txt/pack.zip";
}

void TestDirZip::failedCompressLeavesNoArchive()
{
    QFETCH(QString, source);
    QFETCH(QString, archive);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("src/a.txt")), "alpha");
    Zip zip(dir.filePath(archive), dir.filePath(source));
    QVERIFY(!zip.doCompress());
    QVERIFY(!QFileInfo::exists(dir.filePath(archive)));
}

void TestDirZip::extractOnAFullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("freeKb");
    for (const SmallDisk::Case &c : SmallDisk::cases())
        QTest::newRow(c.name) << c.bytes << c.freeKb;
}

void TestDirZip::extractOnAFullDiskKeepsTheEarlierFile()
{
    QFETCH(int, bytes);
    QFETCH(int, freeKb);
    QTemporaryDir dir;
    // Noise keeps the archive from shrinking to almost nothing, as repeated bytes would.
    writeFile(dir.filePath(QStringLiteral("src/big.bin")), noise(bytes));
    writeFile(dir.filePath(QStringLiteral("src/small.txt")), "small");
    const QString archive = dir.filePath(QStringLiteral("pack.zip"));
    // The archive is made on the ordinary disk, so only the extraction can run out of space.
    QVERIFY(Zip(archive, dir.filePath(QStringLiteral("src"))).doCompress());
    SmallDisk disk(dir.filePath(QStringLiteral("out")), 256);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    // Written while there is still room; the next line takes the space away.
    writeFile(disk.path() + QStringLiteral("/big.bin"), "earlier");
    QVERIFY(disk.leaveFree(freeKb));

    QVERIFY(!Zip(archive, disk.path()).doExtract());
    QCOMPARE(readFile(disk.path() + QStringLiteral("/big.bin")), QByteArray("earlier"));
    // The extraction ends at the file that did not fit (the first one).
    QCOMPARE(disk.entries(), QStringList{"big.bin"});
}

void TestDirZip::extractWritesNothingOutsideTheFolder()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("evil.zip"));
    {
        // Built with QuaZip directly, because packing a folder with Zip gives names below that
        // folder and could not produce "../evil.txt".
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        for (const char *name : {"ok.txt", "../evil.txt"}) {
            QuaZipFile entry(&zip);
            QVERIFY(entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name))));
            entry.write("x");
            // A QuaZip archive has one entry open for writing at a time, so this one is closed
            // before the next is opened.
            entry.close();
        }
        // Closing writes the directory of the archive, without which it could not be read below.
        zip.close();
    }
    QVERIFY(!Zip(archive, dir.filePath(QStringLiteral("out"))).doExtract());
    // From "out", the name "../evil.txt" leads to this place.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    // The entry before the refused one has been extracted and stays, even though the call as a
    // whole reports failure.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/ok.txt"))), QByteArray("x"));
}

int runDirZipTests(int argc, char **argv)
{
    TestDirZip test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dirzip.moc"
