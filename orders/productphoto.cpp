/*
 * Checks photo ids and saves photos. Both save functions write through QSaveFile, so the target is
 * replaced only by commit() and a failed write leaves the earlier file intact.
 */
#include "productphoto.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace ProductPhoto {

bool isPlainId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(id).hasMatch();
}

bool saveImage(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The suffix chooses the image format: "7.png" is written as "png".
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!image.save(&file, format.isEmpty() ? nullptr : format.constData())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool saveBytes(const QByteArray &bytes, const QString &path)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    // A partial write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}
