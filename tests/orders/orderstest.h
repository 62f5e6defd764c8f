#pragma once

// Small helpers that the order window tests share.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace OrdersTest {

// A picture of one colour, encoded in `format` ("PNG", "JPG", "BMP", ...).
inline QByteArray imageBytes(const QColor &color, const char *format, const QSize &size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Close to the colour, as a JPEG keeps it.
inline bool near(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) < 30 && qAbs(qGreen(a) - b.green()) < 30 && qAbs(qBlue(a) - b.blue()) < 30;
}

// Every wait cursor raised has been lowered again.
inline bool settled()
{
    return QApplication::overrideCursor() == nullptr;
}

}
