#include "testimages.h"

#include <QBuffer>
#include <QImage>

QByteArray imageBytes(const QColor &colour, const char *format, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
