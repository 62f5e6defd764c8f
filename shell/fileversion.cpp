/*
 * Finds a program's version text by walking the raw bytes of its PE image, without calling a
 * platform version API. fileVersion() maps or reads the file and wraps it in a ByteView;
 * findVersionResource() goes from the headers through the section table and three resource levels
 * to the version block. readBlock(), findChild() and findPath() then search that block's tree
 * twice: first for the translation, then for the text in the string table which the translation
 * names. A failed step returns false, and fileVersion() turns that into an empty string.
 */
#include "fileversion.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QVector>

#include <cstring>

namespace {

// Every read goes through this view; a read past the end fails instead of
// touching memory outside the file.
class ByteView
{
public:
    ByteView(const uchar *data, qint64 size) : m_data(data), m_size(size) {}

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 length) const
    {
        // The length is compared with the room left instead of adding offset and length, so large
        // values from a damaged file cannot overflow the sum. With a size of 10, offset 8 and
        // length 2 pass (2 <= 2), offset 9 and length 2 fail (2 > 1).
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    bool u16(qint64 offset, quint16 &value) const
    {
        if (!has(offset, 2))
            return false;
        value = quint16(m_data[offset] | (m_data[offset + 1] << 8));
        return true;
    }
    bool u32(qint64 offset, quint32 &value) const
    {
        if (!has(offset, 4))
            return false;
        // PE fields are little-endian. Each byte is widened before its shift, since a top byte of
        // 0x80 or more shifted by 24 as an int would run into the sign bit.
        value = quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8)
                | (quint32(m_data[offset + 2]) << 16) | (quint32(m_data[offset + 3]) << 24);
        return true;
    }
    // Unchecked, unlike u16() and u32(): call has() for the bytes first, as findVersionResource()
    // does.
    const uchar *at(qint64 offset) const { return m_data + offset; }

private:
    const uchar *m_data;
    qint64 m_size;
};

constexpr quint32 ResourceTypeVersion = 16;
// The top bit has two uses in a directory entry: in the name field it marks a text name instead of
// a number, in the data field it marks an offset to a further directory instead of a data entry.
constexpr quint32 ResourceSubdirectory = 0x80000000u;
constexpr int MaxSections = 96;

struct Section {
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawSize;
    quint32 rawOffset;
};

// Maps a relative virtual address to a file offset through the section table.
bool rvaToOffset(const QVector<Section> &sections, quint32 rva, qint64 &offset)
{
    for (const Section &s : sections) {
        // The two sizes may differ either way: raw data is padded in the file, and a section may
        // be larger in memory than on disk. The larger one decides which section owns the address.
        const quint32 span = qMax(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            const quint32 delta = rva - s.virtualAddress;
            // The address lies in the part of the section that exists only in memory, so no file
            // offset can be given.
            if (delta >= s.rawSize)
                return false;
            // Example: with virtualAddress 0x4000 and rawOffset 0x2600, rva 0x4010 has delta 0x10
            // and gives 0x2610.
            offset = qint64(s.rawOffset) + delta;
            return true;
        }
    }
    return false;
}

// Finds the first entry of a resource directory, or the entry with the
// given numeric id when wantedId >= 0.
bool resourceEntry(const ByteView &v, qint64 rootOffset, qint64 dirOffset, qint64 wantedId,
                   quint32 &target)
{
    quint16 named = 0, ids = 0;
    if (!v.u16(dirOffset + 12, named) || !v.u16(dirOffset + 14, ids))
        return false;
    const int count = named + ids;
    for (int i = 0; i < count; ++i) {
        // A directory is a 16-byte header followed by 8-byte entries, the named ones first and
        // then the numbered ones.
        const qint64 entry = dirOffset + 16 + qint64(i) * 8;
        quint32 name = 0, data = 0;
        if (!v.u32(entry, name) || !v.u32(entry + 4, data))
            return false;
        if (wantedId >= 0 && ((name & ResourceSubdirectory) || name != quint32(wantedId)))
            continue;
        target = data;
        // Offsets in the tree count from its root, not from the current directory. A directory
        // header and a data entry both take 16 bytes, so this check fits whichever the caller
        // finds there.
        return v.has(rootOffset + (data & ~ResourceSubdirectory), 16);
    }
    return false;
}

// Locates the raw VS_VERSIONINFO block of a PE image.
bool findVersionResource(const ByteView &v, qint64 &blockOffset, qint64 &blockSize)
{
    if (!v.has(0, 64) || v.at(0)[0] != 'M' || v.at(0)[1] != 'Z')
        return false;
    quint32 peOffset = 0;
    if (!v.u32(0x3c, peOffset) || !v.has(peOffset, 24) || std::memcmp(v.at(peOffset), "PE\0\0", 4) != 0)
        return false;
    const qint64 coff = qint64(peOffset) + 4;
    quint16 sectionCount = 0, optionalSize = 0, magic = 0;
    if (!v.u16(coff + 2, sectionCount) || !v.u16(coff + 16, optionalSize))
        return false;
    const qint64 optional = coff + 20;
    if (!v.u16(optional, magic))
        return false;
    // The count of data directories sits 16 bytes later in a 64-bit image (0x20b) than in a 32-bit
    // one (0x10b), because the stack and heap sizes before it are wider.
    qint64 dirCountAt = 0;
    if (magic == 0x10b)
        dirCountAt = optional + 92;
    else if (magic == 0x20b)
        dirCountAt = optional + 108;
    else
        return false;
    quint32 dirCount = 0;
    if (!v.u32(dirCountAt, dirCount) || dirCount < 3)
        return false;
    // Skips the 4-byte count and two directories of 8 bytes to reach index 2, the resources; hence
    // the demand for at least 3 directories above.
    const qint64 resourceDir = dirCountAt + 4 + 2 * 8;
    if (resourceDir + 8 > optional + optionalSize)
        return false;
    quint32 resourceRva = 0, resourceSize = 0;
    if (!v.u32(resourceDir, resourceRva) || !v.u32(resourceDir + 4, resourceSize) || resourceRva == 0)
        return false;

    if (sectionCount == 0 || sectionCount > MaxSections)
        return false;
    QVector<Section> sections;
    // The section table follows the optional header, whose length comes from the file header and
    // not from the magic. Each row takes 40 bytes.
    const qint64 table = optional + optionalSize;
    for (int i = 0; i < sectionCount; ++i) {
        const qint64 s = table + qint64(i) * 40;
        Section sec{};
        if (!v.u32(s + 8, sec.virtualSize) || !v.u32(s + 12, sec.virtualAddress)
            || !v.u32(s + 16, sec.rawSize) || !v.u32(s + 20, sec.rawOffset))
            return false;
        sections.append(sec);
    }

    qint64 root = 0;
    if (!rvaToOffset(sections, resourceRva, root))
        return false;
    // Type (RT_VERSION) -> name (first) -> language (first) -> data entry.
    quint32 entry = 0;
    if (!resourceEntry(v, root, root, ResourceTypeVersion, entry) || !(entry & ResourceSubdirectory))
        return false;
    if (!resourceEntry(v, root, root + (entry & ~ResourceSubdirectory), -1, entry)
        || !(entry & ResourceSubdirectory))
        return false;
    if (!resourceEntry(v, root, root + (entry & ~ResourceSubdirectory), -1, entry)
        || (entry & ResourceSubdirectory))
        return false;
    // The tree uses offsets from its root, but the data entry holds a virtual address, so the
    // section table is needed a second time.
    const qint64 dataEntry = root + entry;
    quint32 dataRva = 0, dataSize = 0;
    if (!v.u32(dataEntry, dataRva) || !v.u32(dataEntry + 4, dataSize))
        return false;
    qint64 dataOffset = 0;
    if (!rvaToOffset(sections, dataRva, dataOffset) || !v.has(dataOffset, dataSize))
        return false;
    blockOffset = dataOffset;
    blockSize = dataSize;
    return true;
}

// One node of the version information tree: wLength, wValueLength, wType,
// the zero-terminated UTF-16 key, padding to 32 bits, the value, padding,
// then the children up to wLength.
struct Block {
    qint64 start = 0;
    qint64 end = 0;
    QString key;
    qint64 valueOffset = 0;
    qint64 valueBytes = 0;
    qint64 childrenOffset = 0;
};

// Rounds up to a multiple of 4 counted from base, the start of the version block, not from the
// start of the file. With base 0x1002 and offset 0x1007 the distance 5 becomes 8, giving 0x100a.
qint64 align4(qint64 base, qint64 offset)
{
    return base + ((offset - base + 3) & ~qint64(3));
}

// Fills b from the block at offset, which must end by limit, the end of its parent. A key without
// a terminator inside the block fails; a value reaching too far is only cut to the block.
bool readBlock(const ByteView &v, qint64 base, qint64 offset, qint64 limit, Block &b)
{
    quint16 length = 0, valueLength = 0, type = 0;
    if (!v.u16(offset, length) || !v.u16(offset + 2, valueLength) || !v.u16(offset + 4, type))
        return false;
    if (length < 6 || offset + length > limit)
        return false;
    b.start = offset;
    b.end = offset + length;
    b.key.clear();
    qint64 p = offset + 6;
    for (;;) {
        quint16 c = 0;
        if (p + 2 > b.end || !v.u16(p, c))
            return false;
        p += 2;
        if (c == 0)
            break;
        b.key.append(QChar(c));
    }
    b.valueOffset = align4(base, p);
    // Text values count their length in UTF-16 units, binary ones in bytes.
    b.valueBytes = type == 1 ? qint64(valueLength) * 2 : qint64(valueLength);
    // The last block of a parent may end right after its key, without padding, and then has an
    // empty value.
    if (b.valueOffset > b.end)
        b.valueOffset = b.end;
    if (b.valueBytes > b.end - b.valueOffset)
        b.valueBytes = b.end - b.valueOffset;
    // May land up to 3 bytes past b.end; findChild() then sees no room for a header and finds no
    // children.
    b.childrenOffset = align4(base, b.valueOffset + b.valueBytes);
    return true;
}

// Finds the child of a block whose key matches (without regard to case, as
// the version API matches them).
bool findChild(const ByteView &v, qint64 base, const Block &parent, const QString &key, Block &child)
{
    qint64 p = parent.childrenOffset;
    while (p + 6 <= parent.end) {
        Block b;
        if (!readBlock(v, base, p, parent.end, b))
            return false;
        if (b.key.compare(key, Qt::CaseInsensitive) == 0) {
            child = b;
            return true;
        }
        const qint64 next = align4(base, b.end);
        // Every block read has at least its 6 header bytes, so p moves forward and the search
        // ends.
        if (next <= p)
            return false;
        p = next;
    }
    return false;
}

// Descends one key at a time from node, which is a copy. result is written only when the whole
// path was found.
bool findPath(const ByteView &v, qint64 base, Block node, const QStringList &path, Block &result)
{
    for (const QString &key : path) {
        Block child;
        if (!findChild(v, base, node, key, child))
            return false;
        node = child;
    }
    result = node;
    return true;
}

} // namespace

QString fileVersion(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    QByteArray copy;
    // An empty file or a failed mapping falls back to reading the content. The view owns nothing:
    // file and copy hold the bytes and must live as long as it is used.
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    qint64 length = size;
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar *>(copy.constData());
        length = copy.size();
    }
    const ByteView view(data, length);

    qint64 blockOffset = 0, blockSize = 0;
    if (!findVersionResource(view, blockOffset, blockSize))
        return QString();
    const qint64 base = blockOffset;
    Block root;
    if (!readBlock(view, base, blockOffset, blockOffset + blockSize, root))
        return QString();
    if (root.key != QLatin1String("VS_VERSION_INFO"))
        return QString();

    Block translation;
    if (!findPath(view, base, root, {QStringLiteral("VarFileInfo"), QStringLiteral("Translation")},
                  translation))
        return QString();
    quint16 language = 0, codePage = 0;
    if (translation.valueBytes < 4 || !view.u16(translation.valueOffset, language)
        || !view.u16(translation.valueOffset + 2, codePage))
        return QString();
    // Builds the table's key from two four-digit hex numbers: language 0x0409 and code page 0x04b0
    // give "040904b0". The lower-case digits also match "040904B0", as findChild() ignores case.
    const QString table = QStringLiteral("%1%2")
                              .arg(language, 4, 16, QLatin1Char('0'))
                              .arg(codePage, 4, 16, QLatin1Char('0'));

    Block value;
    if (!findPath(view, base, root,
                  {QStringLiteral("StringFileInfo"), table, QStringLiteral("FileVersion")}, value))
        return QString();
    QString text;
    // Runs to the first zero or the end of the block and does not rely on the stated value length.
    for (qint64 p = value.valueOffset; p + 2 <= value.end; p += 2) {
        quint16 c = 0;
        if (!view.u16(p, c) || c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}
