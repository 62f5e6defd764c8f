// The real casora program under the test script's X server, on a configured
// site that the fake back-end serves: a page of the site opens the photo
// marking window through `vq.showMarkPhoto`, and a second call reuses it for
// another order. The window is checked on screen. xdotool plays the window
// manager.
#include "casoraprocess.h"
#include "fakebackend.h"
#include "json.h"
#include "phototest.h"
#include "tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor kMain42(230, 40, 200);   // thumbnail of order 42's main photo
const QColor kMain43(40, 200, 230);   // thumbnail of order 43's main photo
const QColor kPanel(235, 235, 235);   // the background of the photo list and the variables tree

// The page asks for order 42 as soon as its bridge is there, then for order
// 43 once the back-end's "/step" answers "43".
const char kPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>orders</title></head>
<body><h1>订单 42</h1><script>
(function setup() {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') { setTimeout(setup, 50); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var vq = channel.objects.vq;
        if (!vq) { document.title = 'novq'; return; }
        vq.showMarkPhoto("5", "42");
        document.title = 'asked 42';
        (function poll() {
            var x = new XMLHttpRequest();
            x.open('GET', '/step');
            x.onload = function () {
                if (x.responseText === '43') { vq.showMarkPhoto("5", "43"); document.title = 'asked 43'; }
                else setTimeout(poll, 200);
            };
            x.onerror = function () { setTimeout(poll, 200); };
            x.send();
        })();
    });
})();
</script></body></html>)HTML";

// Pixels of that colour in a vertical band of the image (x from `left` to `right`, fractions of the width).
int pixelsIn(const QImage &image, const QColor &colour, double left, double right, int tolerance = 30)
{
    int count = 0;
    const int x0 = int(image.width() * left);
    const int x1 = int(image.width() * right);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x)
            count += PhotoTest::near(QColor(line[x]), colour, tolerance) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestPhotoWeb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageOpensMarkingWindow();

private:
    QImage grabUntil(WId window, const std::function<bool(const QImage &)> &done);
};

void TestPhotoWeb::initTestCase()
{
    QVERIFY2(QFileInfo(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/casora").isExecutable(), "casora is built");
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is needed");
    QVERIFY2(!QStandardPaths::findExecutable("xprop").isEmpty() && !QStandardPaths::findExecutable("xwininfo").isEmpty(),
             "xprop and xwininfo are needed");
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs under an X server");
}

QImage TestPhotoWeb::grabUntil(WId window, const std::function<bool(const QImage &)> &done)
{
    // Other tests share the screen: raise the window and look until the
    // expected picture is there.
    QImage shot;
    for (int attempt = 0; attempt < 60; ++attempt) {
        XDesktop::xdotool({"windowraise", QString::number(window)});
        QTest::qWait(250);
        shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
        if (done(shot))
            break;
    }
    return shot;
}

void TestPhotoWeb::pageOpensMarkingWindow()
{
    // The program folder (a copy of casora, the site's configuration naming
    // the fake back-end) with cached main photos.
    FakeBackend backend;
    CasoraProcess casora(backend);
    TempProgramDir &prog = casora.prog();
    QVERIFY(casora.isValid());
    QVERIFY(prog.writeFile("photo/thumb/42.jpg", PhotoTest::imageBytes(kMain42, "JPEG", {200, 150})));
    QVERIFY(prog.writeFile("photo/file/42.jpg", PhotoTest::imageBytes(kMain42, "JPEG", {200, 150})));
    QVERIFY(prog.writeFile("photo/thumb/43.jpg", PhotoTest::imageBytes(kMain43, "JPEG", {200, 150})));
    QVERIFY(prog.writeFile("photo/file/43.jpg", PhotoTest::imageBytes(kMain43, "JPEG", {200, 150})));

    FakeBackend::Reply page = FakeBackend::text(kPage);
    page.contentType = "text/html; charset=utf-8";
    backend.setPath("/vesk2015", page);
    backend.setPath("/step", FakeBackend::text("wait"));
    backend.setCommand("load_extra_photo_catelog", FakeBackend::json(R"([{"name":"门"},{"name":"窗"}])"));
    backend.setCommand("load_all_vars", FakeBackend::json(R"({"script_var":[{"name":"宽,高"}]})"));
    backend.setCommand("load_script_pins", FakeBackend::json("[]"));
    backend.setHandler([](const FakeBackend::Request &request) {
        const QString cmd = request.queryValue("cmd");
        const QString pid = request.queryValue("pid");
        if (cmd == "load_all_photo") {
            const QVariantMap main{{"id", pid}, {"name", "主图"}, {"file_url", "m/" + pid + ".jpg"}};
            return FakeBackend::json(Json::serialize(QVariantMap{{"photos", main}, {"extra_photos", QVariantList()}}));
        }
        if (cmd == "load_test_values")
            return FakeBackend::json(R"({"宽":1200})");
        return FakeBackend::status(404);
    });

    QVERIFY(casora.start());

    // The page's call reaches the window: it asks for the catalogues, the
    // order's photos, its variables and its test values.
    QStringList windows;
    for (int i = 0; i < 300 && windows.isEmpty(); ++i) {
        QTest::qWait(100);
        windows = XDesktop::windowsNamed(QStringLiteral("图片标注"));
    }
    QCOMPARE(windows.size(), 1);
    const WId window = WId(windows.first().toULongLong(nullptr, 0));
    // The window sends its requests side by side: each is waited for by
    // what it asks, since they may arrive in any order.
    const auto asked = [&backend](const QString &command, const QString &pid) {
        return backend.waitForRequest([&](const FakeBackend::Request &r) {
            return r.queryValue("cmd") == command && (pid.isNull() || r.queryValue("pid") == pid);
        }, 15000);
    };
    const QStringList perOrder{"load_all_photo", "load_all_vars", "load_test_values"};
    QVERIFY(asked("load_extra_photo_catelog", QString()));
    for (const QString &command : perOrder)
        QVERIFY2(asked(command, "42"), qPrintable(command));
    QCOMPARE(backend.requestsWith("cmd", "load_extra_photo_catelog").size(), 1);
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").size(), 1);
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").first().queryValue("pid"), QString("42"));
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").first().queryValue("name"), QString("全部"));
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").first().path, QString("/vesk2015/"));
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").first().queryValue("r"), QString("AppMarkPhoto"));
    QCOMPARE(backend.requestsWith("cmd", "load_all_vars").first().queryValue("pid"), QString("42"));
    QCOMPARE(backend.requestsWith("cmd", "load_test_values").first().queryValue("uid"), QString("5"));
    QCOMPARE(backend.requestsWith("cmd", "load_test_values").first().queryValue("pid"), QString("42"));

    // Shown maximised: the program asked the window manager for it. None
    // runs here, so do what one would do with such a window.
    const QString state = XDesktop::run("xprop", {"-id", QString::number(window), "_NET_WM_STATE"});
    QVERIFY2(state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ"),
             qPrintable(state));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    XDesktop::xdotool({"windowmove", "--sync", QString::number(window), "0", "0"});
    XDesktop::xdotool({"windowsize", "--sync", QString::number(window), QString::number(screen.width()),
             QString::number(screen.height())});

    // On screen: the grey photo list on the left shows the main photo of
    // order 42, the grey variables tree on the right.
    auto order42 = [](const QImage &shot) {
        return pixelsIn(shot, kMain42, 0, 0.34) > 2000 && pixelsIn(shot, kPanel, 0, 0.34, 4) > 100000
               && pixelsIn(shot, kPanel, 0.66, 1, 4) > 100000;
    };
    QImage shot = grabUntil(window, order42);
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("/casora-photo-marking.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QCOMPARE(shot.size(), screen);
    QVERIFY2(order42(shot), qPrintable(QStringLiteral("photo %1, panels %2 / %3")
                                           .arg(pixelsIn(shot, kMain42, 0, 0.34))
                                           .arg(pixelsIn(shot, kPanel, 0, 0.34, 4))
                                           .arg(pixelsIn(shot, kPanel, 0.66, 1, 4))));

    // The second call reuses the window and reloads it for order 43; the
    // catalogues are not asked for again.
    backend.setPath("/step", FakeBackend::text("43"));
    for (const QString &command : perOrder) {
        QVERIFY2(asked(command, "43"), qPrintable(command));
        QCOMPARE(backend.requestsWith("cmd", command).size(), 2);
    }
    QCOMPARE(backend.requestsWith("cmd", "load_all_photo").last().queryValue("pid"), QString("43"));
    QCOMPARE(backend.requestsWith("cmd", "load_all_vars").last().queryValue("pid"), QString("43"));
    QCOMPARE(backend.requestsWith("cmd", "load_test_values").last().queryValue("pid"), QString("43"));
    QCOMPARE(backend.requestsWith("cmd", "load_test_values").last().queryValue("uid"), QString("5"));
    auto order43 = [](const QImage &image) {
        return pixelsIn(image, kMain43, 0, 0.34) > 2000 && pixelsIn(image, kMain42, 0, 0.34) == 0;
    };
    shot = grabUntil(window, order43);
    QVERIFY2(order43(shot), qPrintable(QStringLiteral("photo 43: %1, photo 42: %2")
                                           .arg(pixelsIn(shot, kMain43, 0, 0.34))
                                           .arg(pixelsIn(shot, kMain42, 0, 0.34))));
    QCOMPARE(XDesktop::windowsNamed(QStringLiteral("图片标注")), windows);
    QCOMPARE(backend.requestsWith("cmd", "load_extra_photo_catelog").size(), 1);

    // Nothing went anywhere but the fake back-end's site and photo area.
    for (const FakeBackend::Request &request : backend.requests()) {
        QVERIFY2(request.path.startsWith("/vesk2015") || request.path == "/step" || request.path.startsWith("/maker/")
                     || request.path == "/favicon.ico",
                 request.target.constData());
    }
}

QTEST_MAIN(TestPhotoWeb)
#include "tst_photo_web.moc"
