#include "testsuites.h"

#include "fileversion.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

void putU16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void putU32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void appendU16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
void padTo4(QByteArray &b) { while (b.size() % 4) b.append('\0'); }

QByteArray utf16z(const QString &s)
{
    QByteArray out;
    for (QChar c : s)
        appendU16(out, c.unicode());
    appendU16(out, 0);
    return out;
}

// One node of a version resource: header, key, value and children, each
// aligned to 32 bits. Text nodes count their value in UTF-16 units.
QByteArray versionNode(const QString &key, const QByteArray &value, bool text,
                       const QList<QByteArray> &children = {})
{
    QByteArray b(6, '\0');
    b += utf16z(key);
    padTo4(b);
    b += value;
    for (const QByteArray &child : children) {
        padTo4(b);
        b += child;
    }
    putU16(b, 0, quint16(b.size()));
    putU16(b, 2, quint16(text ? value.size() / 2 : value.size()));
    putU16(b, 4, text ? 1 : 0);
    return b;
}

struct VersionSpec {
    QString tableKey = QStringLiteral("080404b0");
    QString fileVersion = QStringLiteral("3, 1, 0, 2");
    quint16 language = 0x0804;
    quint16 codePage = 0x04b0;
    bool withTranslation = true;
    bool withFileVersion = true;
};

QByteArray versionInfo(const VersionSpec &spec)
{
    QByteArray fixed(52, '\0');
    putU32(fixed, 0, 0xFEEF04BD);
    putU32(fixed, 4, 0x00010000);

    QList<QByteArray> strings;
    strings << versionNode(QStringLiteral("CompanyName"), utf16z(QStringLiteral("Brenwick")), true);
    if (spec.withFileVersion)
        strings << versionNode(QStringLiteral("FileVersion"), utf16z(spec.fileVersion), true);
    strings << versionNode(QStringLiteral("ProductVersion"), utf16z(QStringLiteral("9, 9, 9, 9")), true);
    const QByteArray table = versionNode(spec.tableKey, QByteArray(), true, strings);
    const QByteArray stringInfo = versionNode(QStringLiteral("StringFileInfo"), QByteArray(), true, {table});

    QList<QByteArray> children{stringInfo};
    if (spec.withTranslation) {
        QByteArray translation;
        appendU16(translation, spec.language);
        appendU16(translation, spec.codePage);
        const QByteArray var = versionNode(QStringLiteral("Translation"), translation, false);
        children << versionNode(QStringLiteral("VarFileInfo"), QByteArray(), true, {var});
    }
    return versionNode(QStringLiteral("VS_VERSION_INFO"), fixed, false, children);
}

// A minimal PE image (PE32 or PE32+) with one ".rsrc" section that holds the
// resource tree type 16 / id 1 / language 0x804 and the version data last.
QByteArray peImage(const QByteArray &version, bool pe64)
{
    const int optionalSize = pe64 ? 240 : 224;
    const int peOffset = 0x40;
    const int optional = peOffset + 4 + 20;
    const int sectionTable = optional + optionalSize;
    const int rawOffset = 0x200;
    const quint32 rva = 0x1000;

    QByteArray rsrc(0x58, '\0');
    // Root: one id entry of type 16.
    putU16(rsrc, 14, 1);
    putU32(rsrc, 16, 16);
    putU32(rsrc, 20, 0x80000000u | 0x18);
    // Names: one id entry 1.
    putU16(rsrc, 0x18 + 14, 1);
    putU32(rsrc, 0x18 + 16, 1);
    putU32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // Languages: one entry 0x804 pointing at the data entry.
    putU16(rsrc, 0x30 + 14, 1);
    putU32(rsrc, 0x30 + 16, 0x804);
    putU32(rsrc, 0x30 + 20, 0x48);
    // Data entry.
    putU32(rsrc, 0x48, rva + 0x58);
    putU32(rsrc, 0x48 + 4, quint32(version.size()));
    rsrc += version;

    QByteArray b(rawOffset, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    putU32(b, 0x3c, peOffset);
    b.replace(peOffset, 4, QByteArray("PE\0\0", 4));
    putU16(b, peOffset + 4, pe64 ? 0x8664 : 0x14c);
    putU16(b, peOffset + 4 + 2, 1);
    putU16(b, peOffset + 4 + 16, quint16(optionalSize));
    putU16(b, optional, pe64 ? 0x20b : 0x10b);
    const int dirCount = optional + (pe64 ? 108 : 92);
    putU32(b, dirCount, 16);
    putU32(b, dirCount + 4 + 2 * 8, rva);
    putU32(b, dirCount + 4 + 2 * 8 + 4, quint32(rsrc.size()));
    b.replace(sectionTable, 6, QByteArray(".rsrc\0", 6));
    putU32(b, sectionTable + 8, quint32(rsrc.size()));
    putU32(b, sectionTable + 12, rva);
    putU32(b, sectionTable + 16, quint32(rsrc.size()));
    putU32(b, sectionTable + 20, rawOffset);
    return b + rsrc;
}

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
    upper.tableKey = QStringLiteral("080404B0");
    QTest::newRow("table key in upper case") << peImage(versionInfo(upper), false) << "3, 1, 0, 2";

    VersionSpec english;
    english.language = 0x0409;
    english.codePage = 0x04e4;
    english.tableKey = QStringLiteral("040904e4");
    english.fileVersion = QStringLiteral("1.2.3.4");
    QTest::newRow("other translation") << peImage(versionInfo(english), false) << "1.2.3.4";

    VersionSpec chinese;
    chinese.fileVersion = QStringLiteral("版本 5");
    QTest::newRow("non-ascii text") << peImage(versionInfo(chinese), false) << "版本 5";

    VersionSpec mismatch;
    mismatch.tableKey = QStringLiteral("040904b0");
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
    elf.replace(0, 4, "\x7f" "ELF");
    QTest::newRow("ELF") << elf;
    // A PE image without a resource directory.
    QByteArray noResources = peImage(versionInfo(VersionSpec()), false);
    putU32(noResources, 0x40 + 24 + 92 + 4 + 16, 0);
    QTest::newRow("PE without resources") << noResources;
}

void TestFileVersion::notVersionedFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("plain.bin"));
    QVERIFY(writeFile(path, bytes));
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
    QRandomGenerator random(20161214);
    for (int round = 0; round < 1000; ++round) {
        QByteArray copy = image;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            copy[int(random.bounded(copy.size()))] = char(random.bounded(256));
        QVERIFY(writeFile(path, copy));
        fileVersion(path);
    }
}

int runFileVersionTests(int argc, char **argv)
{
    TestFileVersion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileversion.moc"
