#pragma once

// What the window tests of Tivolen share: typing and double clicks as a user
// makes them, the wait cursor settling, pictures of one colour, and a
// recorder of what is handed to the desktop.
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QTest>
#include <QUrl>

namespace WindowTesting {

// True once every request has lowered the wait cursor it raised.
inline bool settled()
{
    return QApplication::overrideCursor() == nullptr;
}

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

// Typing one character at a time, Chinese ones too (QTest::keyClicks sends
// only what a US keyboard has).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// What a double click delivers: press, release, double click, release.
inline void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

}

// Records the file URLs handed to the desktop:
//     QDesktopServices::setUrlHandler("file", &recorder, "open");
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
