#include "phototest.h"

#include "mynetwork.h"
#include "photomanager.h"
#include "toolkitflavour.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

PhotoTestSite::PhotoTestSite()
{
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
    PhotoManager::deleteInstance();
    MyNetwork::instance(QStringLiteral("defalut"))->setUrl(backend.url(QStringLiteral("/?r=appPrint")));
    MyNetwork::instance(QStringLiteral("MarkPhoto"))->setUrl(backend.url(QStringLiteral("/?r=AppMarkPhoto")));
    MyNetwork::instance()->setUrl(backend.url(QStringLiteral("/index.php?r=appTivolen&uid=3")));
}

PhotoTestSite::~PhotoTestSite()
{
    PhotoManager::deleteInstance();
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
}

void PhotoTestSite::servePhoto(const QString &relative, const QByteArray &body)
{
    FakeBackend::Reply reply = FakeBackend::text(body);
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

QByteArray imageBytes(const QSize &size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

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

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}
