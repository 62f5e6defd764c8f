/*
 * Refuses oversized pictures before decoding them, and checks ids for use as file names. The
 * readers of bytes and of files wrap their source in a device and pass it to the device reader,
 * where the size check sits.
 */
#include "imagelimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImageLimits, "talvern.toolkit.images", QtWarningMsg)

namespace Toolkit {

bool isImageSizeAllowed(const QSize &size)
{
    // The cast comes before the product: 50000 x 50000 is 2500000000, which would overflow an int.
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= MaxImagePixels;
}

QImage readImage(QIODevice *device, const QByteArray &format, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (!device)
        return QImage();
    QImageReader reader(device, format);
    // Only the header is read here.
    const QSize size = reader.size();
    if (!isImageSizeAllowed(size)) {
        if (size.isValid() && tooLarge)
            *tooLarge = true;
        qCDebug(lcImageLimits) << "picture refused, size" << size;
        return QImage();
    }
    QImage image;
    // A picture with a good header but damaged data fails here, with tooLarge still false.
    if (!reader.read(&image))
        return QImage();
    return image;
}

QImage readImageData(const QByteArray &data, const QByteArray &format, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this precedes open().
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return readImage(&buffer, format, tooLarge);
}

QImage readImageFile(const QString &path, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (path.isEmpty())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return readImage(&file, QByteArray(), tooLarge);
}

bool isPlainId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        // Letters are Unicode's, so "é1" passes; "../a" fails at its first '.'.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

}
