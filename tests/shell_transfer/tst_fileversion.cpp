/*
 * Feeds fileVersion() with PE images built in memory, written to a temporary folder and read back
 * by path, and compares the text it returns. The data functions vary one part of the version
 * resource or of the file at a time, while the last two tests cut an image short at each length
 * and overwrite random bytes. Anything without a readable version is expected to give an empty
 * string. The tests share only the temporary folder, where each one uses its own file name.
 */
#include "testsuites.h"

#include "fileversion.h"
#include "pebuilder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace PeBuilder;

namespace {

// Truncation matters because data rows reuse one path: a shorter image must not keep the tail of a
// longer one. The file is closed on return, so the reader sees all the bytes. A failed open or a
// short write gives false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestFileVersion : public QObject
{
    Q_OBJECT

private slots:
    void readsVersion_data();
    void readsVersion();
    void notVersionedFiles_data();
    void notVersionedFiles();
    void truncatedImagesGiveEmpty();
    void damagedImagesAreSafe();

private:
    QTemporaryDir m_dir;
};

void TestFileVersion::readsVersion_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("expected");

    VersionSpec plain;
    QTest::newRow("pe32") << peImage(versionInfo(plain), false) << "3, 1, 0, 2";
    QTest::newRow("pe32+") << peImage(versionInfo(plain), true) << "3, 1, 0, 2";

    VersionSpec upper;
    // Only the letter case of the key changes here, and the version must still be found.
    upper.tableKey = QStringLiteral("080404B0");
    QTest::newRow("table key in upper case") << peImage(versionInfo(upper), false) << "3, 1, 0, 2";

    VersionSpec english;
    english.language = 0x0409;
    english.codePage = 0x04e4;
    // The table key is the language and the code page as four hex digits each: 0x0409 and 0x04e4
    // give "040904e4".
    english.tableKey = QStringLiteral("040904e4");
    english.fileVersion = QStringLiteral("1.2.3.4");
    QTest::newRow("other translation") << peImage(versionInfo(english), false) << "1.2.3.4";

    VersionSpec chinese;
    chinese.fileVersion = QStringLiteral("版本 5");
    QTest::newRow("non-ascii text") << peImage(versionInfo(chinese), false) << "版本 5";

    VersionSpec mismatch;
    mismatch.tableKey = QStringLiteral("040904b0");
    // The image does hold a version string, but under a key that its translation does not name, so
    // the result is empty.
    QTest::newRow("no table for the translation") << peImage(versionInfo(mismatch), false) << "";

    VersionSpec noTranslation;
    noTranslation.withTranslation = false;
    QTest::newRow("no translation") << peImage(versionInfo(noTranslation), false) << "";

    VersionSpec noFileVersion;
    noFileVersion.withFileVersion = false;
    QTest::newRow("no FileVersion string") << peImage(versionInfo(noFileVersion), false) << "";
}

void TestFileVersion::readsVersion()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("app.exe"));
    QVERIFY(writeFile(path, image));
    QCOMPARE(fileVersion(path), expected);
    QVERIFY(!fileVersion(path).isNull() || expected.isEmpty());
}

void TestFileVersion::notVersionedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text file") << QByteArray("#!/bin/sh\necho hello\n");
    QTest::newRow("MZ only") << QByteArray("MZ");
    QByteArray elf(256, '\0');
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // past 7f.
    elf.replace(0, 4, "\x7f" "ELF");
    QTest::newRow("ELF") << elf;
    // A PE image without a resource directory.
    QByteArray noResources = peImage(versionInfo(VersionSpec()), false);
    // With the PE header at 0x40, 24 bytes of signature and file header follow, then 92 bytes up
    // to the directory count and 4 for the count itself. The resource entry is the third of 8
    // bytes each, hence 16. The 92 holds for PE32 only, so the image must not be built as PE32+.
    putU32(noResources, 0x40 + 24 + 92 + 4 + 16, 0);
    QTest::newRow("PE without resources") << noResources;
}

void TestFileVersion::notVersionedFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("plain.bin"));
    QVERIFY(writeFile(path, bytes));
    // The comparison takes null and empty strings as equal.
    QCOMPARE(fileVersion(path), QString());
    QCOMPARE(fileVersion(m_dir.filePath(QStringLiteral("missing.exe"))), QString());
    QCOMPARE(fileVersion(m_dir.path()), QString());
}

void TestFileVersion::truncatedImagesGiveEmpty()
{
    const QByteArray image = peImage(versionInfo(VersionSpec()), false);
    const QString path = m_dir.filePath(QStringLiteral("cut.exe"));
    QVERIFY(writeFile(path, image));
    QCOMPARE(fileVersion(path), QStringLiteral("3, 1, 0, 2"));
    // The version data ends the file, so every shorter copy lacks part of it.
    for (int length = 0; length < image.size(); ++length) {
        QVERIFY(writeFile(path, image.left(length)));
        QVERIFY2(fileVersion(path).isEmpty(), qPrintable(QString::number(length)));
    }
}

void TestFileVersion::damagedImagesAreSafe()
{
    // Damaged headers and lengths must be caught by the bounds checks; the
    // reader may return anything but must not read outside the file.
    const QByteArray image = peImage(versionInfo(VersionSpec()), true);
    const QString path = m_dir.filePath(QStringLiteral("damaged.exe"));
    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    QRandomGenerator random(20161214);
    for (int round = 0; round < 1000; ++round) {
        QByteArray copy = image;
        // Between one and four bytes are overwritten. The same position may be drawn twice.
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            copy[int(random.bounded(copy.size()))] = char(random.bounded(256));
        QVERIFY(writeFile(path, copy));
        // The result is ignored because the damage may miss the version data and leave it
        // readable.
        fileVersion(path);
    }
}

int runFileVersionTests(int argc, char **argv)
{
    TestFileVersion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileversion.moc"
