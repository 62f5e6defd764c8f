#pragma once

#include "fakebackend.h"
#include "scriptpin.h"
#include "tempprogramdir.h"
#include "testimages.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>

class QMenu;
class QWidget;

namespace PhotoTest {
// The bound of a wait for something that must happen: it only ends a hang.
constexpr int kHangMs = 30000;
}

// What the photo tests share: a fake back-end standing in for the "MarkPhoto"
// endpoint, the "defalut" root that serves photo files under /photo/2/ and
// Tivolen's single endpoint, a fresh program folder and a fresh photo cache.
//
//     PhotoTestSite site;
//     site.servePhoto("m/42.png", PhotoTest::imageBytes(Qt::red, "PNG", {800, 200}));
//     PhotoManager::instance()->getPhotoFile("42", "photo/2/m/42.png");
struct PhotoTestSite
{
    PhotoTestSite();
    ~PhotoTestSite();

    // Serves `body` at /photo/2/<relative>.
    void servePhoto(const QString &relative, const QByteArray &body);
    // The requests for /photo/2/<relative> so far.
    int photoRequests(const QString &relative) const;
    // Requests that carried the command `cmd`.
    QList<FakeBackend::Request> commands(const QString &cmd) const;
    // Replies of this back-end that have come back to the program and were
    // handed to its handlers (a handler runs within its reply's finished()).
    int answered() const { return m_answered; }
    // Spins the event loop until `count` replies in all have come back.
    bool waitForAnswered(int count, int timeoutMs = PhotoTest::kHangMs);

    FakeBackend backend;
    TempProgramDir program;

private:
    int m_answered = 0;
};

namespace PhotoTest {

using ::imageBytes;
// An 8 x 6 GIF of pure blue, kept as bytes (Qt writes no GIF).
QByteArray blueGif();
// The start of every JPEG file.
bool isJpeg(const QByteArray &data);
// Colours equal within `tolerance` per channel (JPEG blurs them).
bool near(const QColor &a, const QColor &b, int tolerance = 40);
// Red as it survives JPEG's blurring of colour.
bool reddish(const QColor &c);
// Red pixels in the rectangle (edges included).
int redPixels(const QImage &image, const QRect &area);
// An extra photo's record as "load_all_photo" lists it; its files are
// "e/t<id>.png" (thumbnail) and "e/<id>.png".
QVariantMap extraPhoto(int id, const QString &name, double priority);
// A pin of the line `start`-`end`.
scriptPin makePin(const QString &id, const QString &photoId, const QString &photoName, const QPoint &start,
                  const QPoint &end, const QString &key = QStringLiteral("W"),
                  const QString &value = QStringLiteral("1200"));
// Sends a mouse context-menu event to `widget` at `pos`. `onMenu` gets the
// popup menu that opens and must close it (or choose in it). False when no
// menu opened.
bool contextMenuAt(QWidget *widget, const QPoint &pos, const std::function<void(QMenu *)> &onMenu);
// Spins the event loop until `done` holds; false after the timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kHangMs);
// Spins the event loop for a while. Only for checks that nothing (more)
// happens: anything that must happen is waited for as itself.
void settle(int ms = 100);

}
