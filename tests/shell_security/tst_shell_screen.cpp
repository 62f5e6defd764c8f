// What a user sees of Casora while its site loads, under an X server: the
// real program against a fake site on 127.0.0.1, checked by screenshots of
// the X screen. A new tab shows the welcome page until the site loads, and
// the "正在加载..." overlay stays on screen while the site stalls and after
// it failed to load. (The test runs alone, so that no other window covers
// the program's.)
#include "casorarun.h"
#include "fakebackend.h"
#include "testmain.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool near(QRgb c, int r, int g, int b, int tolerance)
{
    return qAbs(qRed(c) - r) <= tolerance && qAbs(qGreen(c) - g) <= tolerance && qAbs(qBlue(c) - b) <= tolerance;
}

// The overlay's box: its translucent black over a light page, a neutral grey.
bool overlayGrey(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return r >= 168 && r <= 196 && qAbs(r - g) <= 4 && qAbs(r - b) <= 4;
}

// Finds the 147 x 60 overlay: a box mostly of its grey with white text in it.
// Returns its rectangle, or an empty one.
QRect findOverlay(const QImage &shot)
{
    const QSize box(147, 60);
    for (int y = 0; y + box.height() <= shot.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        int run = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = overlayGrey(line[x]) ? run + 1 : 0;
            // A full-width row of the box (below its rounded corners).
            if (run != box.width() - 20)
                continue;
            const int left = x - run + 1 - 10;
            for (int top = qMax(0, y - 12); top <= y; ++top) {
                const QRect rect(QPoint(left, top), box);
                if (!QRect(QPoint(), shot.size()).contains(rect))
                    continue;
                int grey = 0, white = 0;
                for (int yy = rect.top(); yy <= rect.bottom(); ++yy) {
                    const QRgb *l = reinterpret_cast<const QRgb *>(shot.constScanLine(yy));
                    for (int xx = rect.left(); xx <= rect.right(); ++xx) {
                        grey += overlayGrey(l[xx]);
                        white += near(l[xx], 255, 255, 255, 30);
                    }
                }
                const int area = box.width() * box.height();
                if (grey > area * 6 / 10 && white > 60 && white < area / 4)
                    return rect;
            }
        }
    }
    return QRect();
}

// The welcome page's heading "门窗管理软件" (#333333, 28 px, centred over
// the overlay): enough pixels of its colour in a band above the overlay,
// spread evenly around the overlay's centre line.
bool welcomeHeadingAbove(const QImage &shot, const QRect &overlay, QString *why)
{
    const int cx = overlay.center().x();
    // Above the overlay, below the tab bar.
    const QRect band(QPoint(cx - 150, qMax(0, overlay.top() - 150)), QPoint(cx + 150, overlay.top() - 1));
    int count = 0;
    int minX = INT_MAX, maxX = INT_MIN;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const QRgb *l = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = qMax(0, band.left()); x <= qMin(shot.width() - 1, band.right()); ++x) {
            if (near(l[x], 0x33, 0x33, 0x33, 10)) {
                ++count;
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
            }
        }
    }
    *why = QStringLiteral("%1 heading pixels from x %2 to %3, overlay centre %4").arg(count).arg(minX).arg(maxX).arg(cx);
    return count >= 150 && maxX - minX >= 120 && maxX - minX <= 260 && qAbs((minX + maxX) / 2 - cx) <= 20;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void keepScreenshot(const QImage &shot, const QString &name)
{
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name;
    QFile::remove(file);
    if (shot.save(file))
        qInfo() << "screenshot:" << file;
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void overlayShowsOnScreen_data();
    void overlayShowsOnScreen();

private:
    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_site = nullptr;
};

void TestScreen::initTestCase()
{
    m_prog = new TempProgramDir;
    m_site = new FakeBackend;
    QVERIFY(m_prog->isValid() && m_site->isListening());
    QVERIFY(CasoraRun::prepare(*m_prog, m_site->port()));
}

void TestScreen::cleanupTestCase()
{
    delete m_site;
    delete m_prog;
}

void TestScreen::cleanup()
{
    m_site->closeConnections();
    m_site->clearRequests();
}

void TestScreen::overlayShowsOnScreen_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("screenshot");
    // A new tab shows the welcome page until the site loads; the overlay
    // stays while the site stalls and after it failed.
    QTest::newRow("site stalls: welcome page and overlay") << false << "casora-welcome-stalled.png";
    QTest::newRow("site fails: overlay over the error page") << true << "casora-overlay-failed.png";
}

void TestScreen::overlayShowsOnScreen()
{
    QFETCH(bool, fails);
    QFETCH(QString, screenshot);
    FakeBackend::Reply reply;
    reply.stall = !fails;
    reply.drop = fails;
    m_site->setDefaultReply(reply);

    CasoraRun casora(*m_prog);
    QVERIFY(casora.started());
    QVERIFY(m_site->waitForRequests(1, 30000));
    if (fails) {
        // Let the engine give up and show its error page.
        QTest::qWait(2000);
    }

    QImage shot;
    QRect overlay;
    bool welcome = false;
    QString why;
    for (int attempt = 0; attempt < 60 && !(overlay.isValid() && (fails || welcome)); ++attempt) {
        QTest::qWait(250);
        shot = grabScreen();
        overlay = findOverlay(shot);
        welcome = overlay.isValid() && welcomeHeadingAbove(shot, overlay, &why);
    }
    keepScreenshot(shot, screenshot);
    QVERIFY2(overlay.isValid(), "no loading overlay on screen");
    if (!fails)
        QVERIFY2(welcome, qPrintable(why));
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestScreen)

#include "tst_shell_screen.moc"
