#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// A picture of one colour, encoded in `format` ("PNG", "JPG", "BMP", ...),
// as a back-end or a photo cache would hold it.
QByteArray imageBytes(const QColor &colour, const char *format, const QSize &size = QSize(40, 30));

// A square picture of noise (it hardly compresses) encoded in `format`: the
// largest one whose encoding is at most `bytes` long.
QByteArray noiseImageBytes(const char *format, int bytes);
