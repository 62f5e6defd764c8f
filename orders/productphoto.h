#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Photo files of the order windows. Photo ids come from the back-end; one
// names a file only when it is a plain id. Files are replaced only once the
// new content is complete.
namespace ProductPhoto {

// Letters, digits, "_" and "-" only, and not empty.
bool isPlainId(const QString &id);

// Writes `image` in the format the path's suffix names; false when it cannot.
bool saveImage(const QImage &image, const QString &path);

// Writes `bytes` as they are; false when it cannot.
bool saveBytes(const QByteArray &bytes, const QString &path);

}
