#pragma once

// PNG files that announce a huge picture in a small file ("image bombs"), made
// without ever holding the picture: every row is filter byte 0 followed by
// zero bytes (black, or palette entry 0), so the compressed stream is one
// literal zero and then copies of 258 bytes at distance 1, written straight
// as a fixed-Huffman deflate block. A 20000 x 20000 grey picture (400 MB
// decoded as grey, 1.6 GB as the 32-bit image a program makes of it) takes
// about 2.5 MB; a 1-bit 100000 x 100000 one about 8 MB.
//
//     const QByteArray bomb = hugePng(QSize(20000, 20000));        // 8-bit grey
//     const QByteArray bits = hugePng(QSize(100000, 100000), 1);   // 1-bit grey
#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QtEndian>

namespace HugePngDetail {

inline quint32 crc32(const QByteArray &data, quint32 crc = 0xFFFFFFFFu)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc;
}

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes.data()));
    return bytes;
}

inline QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed) ^ 0xFFFFFFFFu);
}

// Deflate bits go out least significant bit first; Huffman codes most
// significant bit first.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            put((value >> i) & 1);
    }
    void code(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            put((code >> i) & 1);
    }
    QByteArray finish()
    {
        if (m_used)
            m_out.append(char(m_byte));
        return m_out;
    }
    void reserve(qint64 bytes) { m_out.reserve(int(bytes)); }
    bool aligned() const { return m_used == 0; }
    // Whole bytes, when aligned.
    void append(const QByteArray &bytes) { m_out.append(bytes); }

private:
    void put(quint32 bit)
    {
        m_byte |= quint8(bit << m_used);
        if (++m_used == 8) {
            m_out.append(char(m_byte));
            m_byte = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_used = 0;
};

// A zlib stream of `count` zero bytes.
inline QByteArray zeroStream(qint64 count)
{
    BitWriter out;
    out.reserve(count / 258 * 13 / 8 + 64);
    out.bits(1, 1);   // last block
    out.bits(1, 2);   // fixed Huffman codes
    qint64 left = count;
    if (left > 0) {
        out.code(0x30, 8);   // literal 0
        --left;
    }
    auto copy = [](BitWriter &w) {
        w.code(0xC5, 8);   // length 258 (symbol 285)
        w.code(0, 5);      // distance 1
    };
    while (left >= 258 && !out.aligned()) {
        copy(out);
        left -= 258;
    }
    // Eight copies are 13 whole bytes: repeat them.
    BitWriter eight;
    for (int i = 0; i < 8; ++i)
        copy(eight);
    const QByteArray pattern = eight.finish();
    const qint64 repeats = left / (8 * 258);
    out.append(pattern.repeated(int(repeats)));
    left -= repeats * 8 * 258;
    while (left >= 258) {
        copy(out);
        left -= 258;
    }
    while (left-- > 0)
        out.code(0x30, 8);
    out.code(0, 7);          // end of block
    // Adler-32 of zeros: a stays 1, b adds 1 per byte.
    const quint32 adler = (quint32(count % 65521) << 16) | 1u;
    return QByteArray("\x78\x01", 2) + out.finish() + bigEndian(adler);
}

} // namespace HugePngDetail

// A grey PNG of `size`, `bitDepth` 1, 2, 4 or 8, all black.
inline QByteArray hugePng(const QSize &size, int bitDepth = 8)
{
    using namespace HugePngDetail;
    QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()));
    header.append(char(bitDepth));
    header.append(char(0));   // grey
    header.append(char(0));   // deflate
    header.append(char(0));   // adaptive filtering
    header.append(char(0));   // not interlaced
    const qint64 rowBytes = 1 + (qint64(size.width()) * bitDepth + 7) / 8;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", zeroStream(rowBytes * size.height())) + chunk("IEND", QByteArray());
}

// The resident memory of this process in kilobytes (VmRSS of
// /proc/self/status); 0 when it cannot be read.
inline qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
