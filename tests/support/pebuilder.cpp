/*
 * Assembles Windows executables in memory from the inside out: strings become UTF-16 nodes, nodes
 * nest into a version resource, and the resource becomes the tail of a one-section image. Each
 * node is finished before its parent copies it, because a parent's length counts the bytes of its
 * children. Offsets in the image are computed up front and written into zero-filled buffers, so a
 * field that is not set reads as zero. Nothing is shared between calls.
 */
#include "pebuilder.h"

#include <QtEndian>

namespace PeBuilder {

// Overwrites bytes that must already exist: the buffer is never grown, so `at + 2` may not exceed
// its size.
void putU16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void putU32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
static void appendU16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
static void padTo4(QByteArray &b) { while (b.size() % 4) b.append('\0'); }

QByteArray utf16z(const QString &s)
{
    QByteArray out;
    for (QChar c : s)
        appendU16(out, c.unicode());
    appendU16(out, 0);
    return out;
}

QByteArray versionNode(const QString &key, const QByteArray &value, bool text,
                       const QList<QByteArray> &children)
{
    // The six header bytes are reserved now and filled at the end, when the total length is known.
    QByteArray b(6, '\0');
    b += utf16z(key);
    padTo4(b);
    b += value;
    for (const QByteArray &child : children) {
        // Padding goes before a child and not after the last one, so the stored length has no
        // trailing padding.
        padTo4(b);
        b += child;
    }
    putU16(b, 0, quint16(b.size()));
    // "3, 1, 0, 2" has 10 characters and a terminator: 22 bytes, stored as 11 for a text node.
    putU16(b, 2, quint16(text ? value.size() / 2 : value.size()));
    putU16(b, 4, text ? 1 : 0);
    return b;
}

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

QByteArray peImage(const QByteArray &version, bool pe64)
{
    const int optionalSize = pe64 ? 240 : 224;
    const int peOffset = 0x40;
    const int optional = peOffset + 4 + 20;
    const int sectionTable = optional + optionalSize;
    const int rawOffset = 0x200;
    const quint32 rva = 0x1000;

    // Three directories of 16 + 8 bytes start at 0, 0x18 and 0x30; the 16-byte data entry at 0x48
    // ends at 0x58, where the version data begins.
    QByteArray rsrc(0x58, '\0');
    // Root: one id entry of type 16.
    putU16(rsrc, 14, 1);
    putU32(rsrc, 16, 16);
    // The high bit says that the offset leads to another directory; the language entry leaves it
    // clear because it leads to data.
    putU32(rsrc, 20, 0x80000000u | 0x18);
    // Names: one id entry 1.
    putU16(rsrc, 0x18 + 14, 1);
    putU32(rsrc, 0x18 + 16, 1);
    putU32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // Languages: one entry 0x804 pointing at the data entry.
    putU16(rsrc, 0x30 + 14, 1);
    // Fixed here: VersionSpec::language changes only the Translation value.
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
    // PE32+ has wider address fields, so its directory count sits 16 bytes further on.
    const int dirCount = optional + (pe64 ? 108 : 92);
    putU32(b, dirCount, 16);
    // Directory entries take 8 bytes each, and index 2 is the resource directory.
    putU32(b, dirCount + 4 + 2 * 8, rva);
    putU32(b, dirCount + 4 + 2 * 8 + 4, quint32(rsrc.size()));
    b.replace(sectionTable, 6, QByteArray(".rsrc\0", 6));
    putU32(b, sectionTable + 8, quint32(rsrc.size()));
    putU32(b, sectionTable + 12, rva);
    putU32(b, sectionTable + 16, quint32(rsrc.size()));
    putU32(b, sectionTable + 20, rawOffset);
    return b + rsrc;
}

QByteArray withFileVersion(const QString &fileVersion)
{
    VersionSpec spec;
    spec.fileVersion = fileVersion;
    return peImage(versionInfo(spec), false);
}

}
