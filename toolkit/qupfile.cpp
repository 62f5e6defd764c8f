/*
 * Presents a head, a file and a tail as one continuous read-only device, without loading the file
 * into memory. openFile() must succeed before reading; it fixes the file size from which size()
 * and the section borders are computed. seek() and readData() share m_position, an offset into the
 * joined stream.
 */
#include "qupfile.h"

#include <QFile>
#include <cstring>

QUpFile::QUpFile(const QString &filePath, const QByteArray &head, const QByteArray &tail, QObject *parent)
    : QIODevice(parent)
    , m_file(new QFile(filePath, this))
    , m_head(head)
    , m_tail(tail)
{
}

QUpFile::~QUpFile() = default;

bool QUpFile::openFile()
{
    if (!m_file->open(QIODevice::ReadOnly))
        return false;
    m_fileSize = m_file->size();
    m_position = 0;
    // Unbuffered: every read() reaches readData() at the device position.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 QUpFile::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool QUpFile::isSequential() const
{
    // Random access makes size() the full length and lets a reader seek back to send the data
    // again.
    return false;
}

bool QUpFile::seek(qint64 pos)
{
    if (pos < 0 || pos > size())
        return false;
    if (!QIODevice::seek(pos))
        return false;
    // The base class keeps its own position, so both are moved together.
    m_position = pos;
    return true;
}

void QUpFile::close()
{
    QIODevice::close();
    m_file->close();
}

qint64 QUpFile::readData(char *data, qint64 maxSize)
{
    if (!m_file->isOpen())
        return -1;

    const qint64 headEnd = m_head.size();
    const qint64 fileEnd = headEnd + m_fileSize;
    const qint64 total = fileEnd + m_tail.size();
    qint64 delivered = 0;

    // The three sections run in order and each advances m_position, so one read can cross borders.
    // With a head of 10, a file of 100 and a tail of 5, reading 20 bytes at 95 takes 15 from the
    // file and 5 from the tail.
    if (delivered < maxSize && m_position < headEnd) {
        const qint64 n = qMin(maxSize - delivered, headEnd - m_position);
        std::memcpy(data + delivered, m_head.constData() + m_position, size_t(n));
        m_position += n;
        delivered += n;
    }

    if (delivered < maxSize && m_position >= headEnd && m_position < fileEnd) {
        // The file's own offset starts after the head, so position 95 with a head of 10 is file
        // offset 85.
        if (!m_file->seek(m_position - headEnd))
            return delivered > 0 ? delivered : -1;
        const qint64 wanted = qMin(maxSize - delivered, fileEnd - m_position);
        const qint64 n = m_file->read(data + delivered, wanted);
        if (n <= 0) // the file shrank or cannot be read: the body would be short
            return delivered > 0 ? delivered : -1;
        m_position += n;
        delivered += n;
    }

    if (delivered < maxSize && m_position >= fileEnd && m_position < total) {
        const qint64 offset = m_position - fileEnd;
        const qint64 n = qMin(maxSize - delivered, qint64(m_tail.size()) - offset);
        std::memcpy(data + delivered, m_tail.constData() + offset, size_t(n));
        m_position += n;
        delivered += n;
    }

    return delivered;
}

qint64 QUpFile::writeData(const char *, qint64)
{
    return -1;
}
