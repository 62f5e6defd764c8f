#include "testsuites.h"

#include "zip.h"

#include <JlCompress.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

} // namespace

class TestDirZip : public QObject
{
    Q_OBJECT

private slots:
    void compressesRecursively();
    void failedCompressLeavesNoArchive_data();
    void failedCompressLeavesNoArchive();
};

void TestDirZip::compressesRecursively()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    QByteArray big(300000, '\0');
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
    QVERIFY(names.contains(QStringLiteral("sub/b.txt")));
    QVERIFY(names.contains(QStringLiteral("sub/deeper/订单.bin")));
    QVERIFY(names.contains(QStringLiteral(".hidden")));

    const QString target = dir.filePath(QStringLiteral("out"));
    Zip(archive, target).doExtract();
    QCOMPARE(tree(target), tree(source));
}

void TestDirZip::failedCompressLeavesNoArchive_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("archive");
    QTest::newRow("missing folder") << "missing" << "pack.zip";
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

int runDirZipTests(int argc, char **argv)
{
    TestDirZip test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dirzip.moc"
