/*
 * Draws pictures in memory and encodes them through a QBuffer, so tests get image bytes without
 * touching the disk.
 */
#include "testimages.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage noise(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed gives the same picture for a given side on every run.
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, state >> 8);
        }
    }
    return image;
}

}

QByteArray imageBytes(const QColor &colour, const char *format, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

QByteArray noiseImageBytes(const char *format, int bytes)
{
    QByteArray best;
    // Sides grow 8, 12, 16 and so on until an encoding exceeds the limit; the one before it is
    // returned, or an empty array when even side 8 is too big.
    for (int side = 8;; side += 4) {
        QByteArray next = encoded(noise(side), format);
        if (next.size() > bytes)
            return best;
        best = next;
    }
}
