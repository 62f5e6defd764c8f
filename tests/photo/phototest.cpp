/*
 * Points the program's network managers at a fake back-end for the life of a PhotoTestSite, counts
 * the replies that come back, and offers helpers that build records and pins, judge pixels and
 * drive the event loop. A test first sets what the back-end serves, then lets the program ask,
 * waits for the number of replies and looks at the recorded requests. The waits have to spin the
 * event loop, because network replies are delivered through it.
 */
#include "phototest.h"

#include "mynetwork.h"
#include "photomanager.h"
#include "toolkitflavour.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// The members are built before this body runs, so the back-end can already give its URLs.
PhotoTestSite::PhotoTestSite()
{
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
    PhotoManager::deleteInstance();
    MyNetwork::instance(QStringLiteral("defalut"))->setUrl(backend.url(QStringLiteral("/?r=appPrint")));
    MyNetwork::instance(QStringLiteral("MarkPhoto"))->setUrl(backend.url(QStringLiteral("/?r=AppMarkPhoto")));
    MyNetwork::instance()->setUrl(backend.url(QStringLiteral("/index.php?r=appTivolen&uid=3")));
    // With backend as the context object the connections end when it is destroyed, so a later
    // reply cannot touch the counter of a site that is gone.
    for (MyNetwork *net : {MyNetwork::instance(QStringLiteral("defalut")), MyNetwork::instance(QStringLiteral("MarkPhoto")),
                           MyNetwork::instance()}) {
        // The manager's finished() comes within the reply's, whose handlers
        // have all run once control is back in the test's loop.
        QObject::connect(net, &QNetworkAccessManager::finished, &backend, [this](QNetworkReply *reply) {
            if (reply->url().port() == backend.port())
                ++m_answered;
        });
    }
}

// Members are destroyed after this body, so the photo manager goes while the back-end and the
// program folder still exist.
PhotoTestSite::~PhotoTestSite()
{
    PhotoManager::deleteInstance();
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
}

void PhotoTestSite::servePhoto(const QString &relative, const QByteArray &body)
{
    FakeBackend::Reply reply = FakeBackend::text(body);
    // The type stays image/jpeg whatever the body holds, a PNG included.
    reply.contentType = "image/jpeg";
    backend.setPath(QStringLiteral("/photo/2/") + relative, reply);
}

int PhotoTestSite::photoRequests(const QString &relative) const
{
    int count = 0;
    for (const FakeBackend::Request &request : backend.requests()) {
        if (request.path == QStringLiteral("/photo/2/") + relative)
            ++count;
    }
    return count;
}

// The count runs from the building of the site, not from this call: after 2 replies, waiting for
// one more takes a count of 3.
bool PhotoTestSite::waitForAnswered(int count, int timeoutMs)
{
    return PhotoTest::waitUntil([&] { return m_answered >= count; }, timeoutMs);
}

QList<FakeBackend::Request> PhotoTestSite::commands(const QString &cmd) const
{
    QList<FakeBackend::Request> found;
    for (const FakeBackend::Request &request : backend.requests()) {
        if (request.queryValue(QStringLiteral("cmd")) == cmd)
            found.append(request);
    }
    return found;
}

namespace PhotoTest {

QByteArray blueGif()
{
    return QByteArray::fromHex(
        "47494638396108000600f100000000ffffffff000000ff00002c0000000008000600000225044110044110044110"
        "04411004411004411004411004411004411004411004411004411005003b");
}

bool isJpeg(const QByteArray &data)
{
    return data.startsWith("\xFF\xD8\xFF");
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QVariantMap extraPhoto(int id, const QString &name, double priority)
{
    return {{"id", id},
            {"name", name},
            {"thumb_url", QStringLiteral("e/t%1.png").arg(id)},
            {"file_url", QStringLiteral("e/%1.png").arg(id)},
            {"priority", priority}};
}

bool reddish(const QColor &c)
{
    // (200, 150, 150) passes with differences of 50; white fails with differences of 0.
    return c.red() > 100 && c.red() - c.green() > 40 && c.red() - c.blue() > 40;
}

int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // bottom() and right() are the last row and column inside: QRect(0, 240, 300, 20) covers rows
    // 240 to 259.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += reddish(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

scriptPin makePin(const QString &id, const QString &photoId, const QString &photoName, const QPoint &start,
                  const QPoint &end, const QString &key, const QString &value)
{
    scriptPin pin;
    pin.id = id;
    pin.photoId = photoId;
    pin.photoName = photoName;
    pin.key = key;
    pin.value = value;
    pin.x1 = QString::number(start.x());
    pin.y1 = QString::number(start.y());
    pin.x2 = QString::number(end.x());
    pin.y2 = QString::number(end.y());
    return pin;
}

bool contextMenuAt(QWidget *widget, const QPoint &pos, const std::function<void(QMenu *)> &onMenu)
{
    bool opened = false;
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            opened = true;
            onMenu(menu);
        }
    });
    // Started before the event is sent, because a menu run with exec() holds up sendEvent() and
    // the timeout then fires in the menu's own loop. If the widget runs no such loop, the timer
    // dies unfired and the result is false.
    watch.start(30);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return opened;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A condition that already holds costs no wait. It is asked again before each pass, so it must
    // not change what it tests.
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, since the pass that used up the time may have fulfilled it.
    return done();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}
