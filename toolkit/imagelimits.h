#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Pictures that come from outside the program (back-end replies, cached
// files, files the user picks) are decoded only after their header told
// their size, and only up to a number of pixels: a small file can announce
// a huge picture (a 1 MB PNG of 20000 x 20000 decodes to 1.6 GB), and the
// decoding would hold the GUI thread for seconds and the memory for good.
//
//     bool tooLarge = false;
//     const QImage image = Toolkit::readImageData(reply->readAll(), {}, &tooLarge);
//     if (image.isNull()) ...   // no picture, or one over the limit (tooLarge)
namespace Toolkit {

// The most pixels (width x height) a picture from outside may have.
constexpr qint64 MaxImagePixels = 50LL * 1000 * 1000;

// True for a valid size of at most MaxImagePixels pixels.
bool isImageSizeAllowed(const QSize &size);

// Decodes the picture that `device` holds, in `format` (empty: recognised
// from the data). A null image when it is no picture, when its header tells
// no size, or when the size is over the limit; `tooLarge` (when given) tells
// the last case, in which nothing but the header was read.
QImage readImage(QIODevice *device, const QByteArray &format = QByteArray(), bool *tooLarge = nullptr);
QImage readImageData(const QByteArray &data, const QByteArray &format = QByteArray(), bool *tooLarge = nullptr);
QImage readImageFile(const QString &path, bool *tooLarge = nullptr);

// An id that may become a file name: letters, digits, "_" and "-" only, not
// empty. It can name no folder and climb out of none.
bool isPlainId(const QString &id);

}
