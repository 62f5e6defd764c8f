// A program that does nothing costs nothing. The real casora on a page of
// its configured site (the fake back-end), casora with the print wizard
// that a page opened, and the real tivolen on its order list are left alone
// on an X server of their own once the screen shows them loaded; their
// processor time (user and system, every thread, read from /proc) over five
// seconds stays well below a twentieth of one core. Processor time, not
// wall time: a busy machine does not change the figure of an idle program.
//
// Casora's own title bar is checked on screen too: the title bar's colour
// band, its window buttons and the shadow border, maximised, restored and
// maximised again; and the caption buttons (service or scan-download, brand,
// portal) read as their words, in their normal and their hover images.
// Screenshots are kept in the build tree's screenshots folder.
#include "casoraprocess.h"
#include "fakebackend.h"
#include "tempprogramdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

#include <unistd.h>

namespace {

// The limit of an idle program: 5% of one core.
constexpr double kIdleLimit = 0.05;
constexpr int kWindowMs = 5000;

QString sourceDir()
{
    return qEnvironmentVariable("TALVERN_SOURCE_DIR");
}

// Processor time of one process, all its threads, in clock ticks; -1 when
// it is gone.
qint64 cpuTicks(qint64 pid, qint64 *parent = nullptr)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    // The command name may hold blanks: the fields start after its ")".
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name: state, ppid, ... utime (14th field of the line), stime (15th).
    if (fields.size() < 13)
        return -1;
    if (parent)
        *parent = fields.at(1).toLongLong();
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// The ticks of a process and of each of its descendants (Qt WebEngine's
// renderer processes), by process id.
QMap<qint64, qint64> treeTicks(qint64 root)
{
    QMap<qint64, qint64> parents;
    QMap<qint64, qint64> ticks;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        qint64 parent = 0;
        const qint64 t = cpuTicks(pid, &parent);
        if (t >= 0) {
            parents.insert(pid, parent);
            ticks.insert(pid, t);
        }
    }
    QMap<qint64, qint64> tree;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        for (qint64 p = it.key(); p > 1; p = parents.value(p, 0)) {
            if (p == root) {
                tree.insert(it.key(), it.value());
                break;
            }
        }
    }
    return tree;
}

struct IdleShare
{
    double program = 0; // the program's own process
    double tree = 0;    // with its helper processes
    QString text() const
    {
        return QStringLiteral("%1% (with helper processes %2%)")
            .arg(program * 100, 0, 'f', 2)
            .arg(tree * 100, 0, 'f', 2);
    }
};

// The share of one core the program used over one window of `ms`.
IdleShare measure(qint64 pid, int ms)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QMap<qint64, qint64> before = treeTicks(pid);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(ms);
    const QMap<qint64, qint64> after = treeTicks(pid);
    const double seconds = clock.elapsed() / 1000.0;
    qint64 tree = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        tree += it.value() - before.value(it.key(), 0);
    IdleShare share;
    share.program = (after.value(pid) - before.value(pid)) / tick / seconds;
    share.tree = tree / tick / seconds;
    return share;
}

// Measures five-second windows until one is quiet (the program may still
// finish loading in the first); false with every figure when none is.
bool staysIdle(qint64 pid, const QString &what, QString *why)
{
    QStringList figures;
    for (int window = 0; window < 6; ++window) {
        const IdleShare share = measure(pid, kWindowMs);
        figures << share.text();
        if (share.program < kIdleLimit && share.tree < kIdleLimit) {
            qInfo().noquote() << what << "idle:" << share.text() << "of one core over 5 s";
            return true;
        }
    }
    *why = what + QStringLiteral(" busy while idle: ") + figures.join(QStringLiteral(", "));
    return false;
}

QString screenshotDir()
{
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    return dir;
}

void keep(const QImage &shot, const QString &name)
{
    const QString file = screenshotDir() + QLatin1Char('/') + name;
    QFile::remove(file);
    if (shot.save(file))
        qInfo() << "screenshot:" << file;
}

QImage grab(const QString &window)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(window.toULongLong(nullptr, 0)))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb c, const QColor &colour, int tolerance)
{
    return qAbs(qRed(c) - colour.red()) <= tolerance && qAbs(qGreen(c) - colour.green()) <= tolerance
           && qAbs(qBlue(c) - colour.blue()) <= tolerance;
}

int count(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

int luminance(QRgb c)
{
    return qGray(c);
}

QImage titleImage(const QString &name)
{
    return QImage(sourceDir() + QStringLiteral("/resources/images/") + name).convertToFormat(QImage::Format_ARGB32);
}

// Waits until `ready` holds for a picture of the window; the last picture.
QImage waitForPicture(const QString &window, const std::function<bool(const QImage &)> &ready, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    QImage shot = grab(window);
    while (!ready(shot) && clock.elapsed() < timeoutMs) {
        QTest::qWait(200);
        shot = grab(window);
    }
    return shot;
}

void moveTo(const QString &window, const QPoint &local)
{
    XDesktop::xdotool({"mousemove", "--sync", "--window", window, QString::number(local.x()), QString::number(local.y())});
}

// The pointer out of every window: no hover, no input during a measurement.
void pointerAway()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    XDesktop::xdotool({"mousemove", "--sync", QString::number(screen.width() - 1), QString::number(screen.height() - 1)});
}

QString waitForWindow(qint64 pid, const std::function<bool(const QString &)> &title, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (const auto &w : XDesktop::windows(pid)) {
            if (title(w.first))
                return w.second;
        }
        QTest::qWait(200);
    }
    return QString();
}

// --- Reading a caption ---------------------------------------------------

// How much darker than the background each pixel is (the background being
// the lightest pixel of its row in the area).
QVector<double> ink(const QImage &image, const QRect &area)
{
    QVector<double> out(area.width() * area.height());
    for (int y = 0; y < area.height(); ++y) {
        int background = 0;
        for (int x = 0; x < area.width(); ++x)
            background = qMax(background, luminance(image.pixel(area.left() + x, area.top() + y)));
        for (int x = 0; x < area.width(); ++x)
            out[y * area.width() + x] = qMax(0, background - luminance(image.pixel(area.left() + x, area.top() + y)));
    }
    return out;
}

// The word as a CJK font sets it, dark on white, cut to its ink.
QImage wordImage(const QString &word, int pixelSize)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixelSize);
    QImage image(pixelSize * (word.size() + 1), pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, word);
    p.end();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (luminance(image.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
        }
    }
    return image.copy(box.adjusted(-1, -1, 1, 1));
}

// The best normalised correlation of the word's shape with the ink of the
// area, over every position and a few sizes: near 1 where the word is
// written there, low for another word, dots or a frame.
double readsAs(const QImage &shot, const QRect &area, const QString &word)
{
    const QVector<double> a = ink(shot, area);
    double best = -1;
    for (int size = 11; size <= 15; ++size) {
        const QImage w = wordImage(word, size);
        if (w.width() > area.width() || w.height() > area.height())
            continue;
        QVector<double> t(w.width() * w.height());
        double tMean = 0;
        for (int y = 0; y < w.height(); ++y) {
            for (int x = 0; x < w.width(); ++x)
                tMean += t[y * w.width() + x] = 255 - luminance(w.pixel(x, y));
        }
        tMean /= t.size();
        double tVar = 0;
        for (double &v : t) {
            v -= tMean;
            tVar += v * v;
        }
        for (int oy = 0; oy + w.height() <= area.height(); ++oy) {
            for (int ox = 0; ox + w.width() <= area.width(); ++ox) {
                double mean = 0;
                for (int y = 0; y < w.height(); ++y) {
                    for (int x = 0; x < w.width(); ++x)
                        mean += a[(oy + y) * area.width() + ox + x];
                }
                mean /= t.size();
                double cross = 0, var = 0;
                for (int y = 0; y < w.height(); ++y) {
                    for (int x = 0; x < w.width(); ++x) {
                        const double v = a[(oy + y) * area.width() + ox + x] - mean;
                        cross += v * t[y * w.width() + x];
                        var += v * v;
                    }
                }
                if (var > 0 && tVar > 0)
                    best = qMax(best, cross / std::sqrt(var * tVar));
            }
        }
    }
    return best;
}

const QStringList kWords{QStringLiteral("服务"), QStringLiteral("品牌"), QStringLiteral("门户"), QStringLiteral("下载")};

// A site page that shows: a coloured page the screenshots find.
const QColor kPageColour(100, 200, 150);
const char kPlainPage[] = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>orders</title></head>"
                          "<body style=\"background:#64c896\"><h1>订单</h1></body></html>";

// The page opens the print wizard as soon as its bridge is there.
const char kPrintPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>orders</title></head>
<body style="background:#64c896"><h1>订单 12, 13</h1><script>
(function setup() {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') { setTimeout(setup, 50); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var vq = channel.objects.vq;
        if (!vq) { document.title = 'novq'; return; }
        vq.showReport("orders", "12,13", "7");
        document.title = 'asked';
    });
})();
</script></body></html>)HTML";

void serveSite(FakeBackend &backend, const char *html)
{
    FakeBackend::Reply page = FakeBackend::text(html);
    page.contentType = "text/html; charset=utf-8";
    backend.setPath("/vesk2015", page);
    backend.setPath("/vesk2015/", page);
    backend.setRoute(QStringLiteral("appQt/getVersion"), FakeBackend::json(R"({"version":"2016.12.14"})"));
}

// Casora's main window: its window that is not the print wizard.
QString mainWindowOf(qint64 pid)
{
    return waitForWindow(pid, [](const QString &title) { return !title.startsWith(QStringLiteral("打印向导")); });
}

bool pageShown(const QImage &shot)
{
    return count(shot, shot.rect(), [](QRgb c) { return near(c, kPageColour, 6); }) > shot.width() * shot.height() / 4;
}

} // namespace

class TestIdle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void casoraIdlesOnASitePage_data();
    void casoraIdlesOnASitePage();
    void casoraIdlesWithThePrintWizard();
    void tivolenIdlesOnItsOrderList();

private:
    void checkTitleBar(const QImage &shot, int margin, const QString &windowButton, QString *why);
};

void TestIdle::initTestCase()
{
    for (const char *program : {"casora", "tivolen"}) {
        const QString path = qEnvironmentVariable("TALVERN_BUILD_BIN") + QLatin1Char('/') + QLatin1String(program);
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
    }
    for (const char *tool : {"xdotool", "xprop", "xwininfo"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs under an X server");
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("Noto Sans CJK SC")), "fonts-noto-cjk");
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/self/stat")));
}

// The title bar of a window picture whose frame is `margin` wide: the
// colour band from white to light grey, the window buttons, the frame.
void TestIdle::checkTitleBar(const QImage &shot, int margin, const QString &windowButton, QString *why)
{
    why->clear();
    const QRect bar(margin, margin, shot.width() - 2 * margin, 35);
    QStringList faults;
    QPoint buttons[3];
    const QString names[3] = {QStringLiteral("minimize_normal.png"), windowButton, QStringLiteral("close_normal.png")};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = XDesktop::findIcon(shot, titleImage(names[i]), QRect(bar.right() - 150, bar.top(), 151, 35));
        if (buttons[i].x() < 0)
            faults << QStringLiteral("no %1 in the title bar").arg(names[i]);
    }
    // The band: the column just left of the help button (the first of the
    // row) runs from white at the top to light grey.
    const QPoint help = XDesktop::findIcon(shot, titleImage(QStringLiteral("help_normal.png")), bar);
    if (help.x() < 0)
        faults << QStringLiteral("no help button in the title bar");
    const int x = qMax(bar.left(), help.x() - 3);
    const QRgb top = shot.pixel(x, bar.top() + 1);
    const QRgb low = shot.pixel(x, bar.top() + 33);
    if (!near(top, QColor(255, 255, 255), 6) || !near(low, QColor(237, 237, 237), 8))
        faults << QStringLiteral("title bar band at x %1: %2 at the top, %3 at the bottom")
                      .arg(x)
                      .arg(QColor(top).name(), QColor(low).name());
    // The frame: dark shadow pixels round a restored window; none when maximised.
    const int midY = shot.height() / 2;
    const int midX = shot.width() / 2;
    if (margin > 0) {
        for (const QPoint &p : {QPoint(1, midY), QPoint(shot.width() - 2, midY), QPoint(midX, 1), QPoint(midX, shot.height() - 2)}) {
            if (luminance(shot.pixel(p)) > 80)
                faults << QStringLiteral("no shadow border at (%1, %2)").arg(p.x()).arg(p.y());
        }
    } else if (luminance(shot.pixel(midX, 0)) < 230) {
        faults << QStringLiteral("a frame above the title bar when maximised");
    }
    *why = faults.join(QStringLiteral("; "));
}

void TestIdle::casoraIdlesOnASitePage_data()
{
    QTest::addColumn<QByteArray>("markers");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("name");
    // The maker's addresses on the fake back-end do not make the site one of
    // the maker's; naming 127.0.0.1 as a marker does.
    QTest::newRow("customer site") << QByteArray("drov") << QStringList{"服务", "品牌", "门户"} << "customer";
    QTest::newRow("maker's site: scan-download") << QByteArray("127.0.0.1") << QStringList{"下载", "品牌", "门户"} << "maker";
}

void TestIdle::casoraIdlesOnASitePage()
{
    QFETCH(QByteArray, markers);
    QFETCH(QStringList, captions);
    QFETCH(QString, name);

    FakeBackend backend;
    serveSite(backend, kPlainPage);
    CasoraProcess casora(backend);
    casora.addSettings("[maker]\nsiteMarkers=" + markers + "\n");
    QVERIFY(casora.isValid());
    pointerAway();
    QVERIFY(casora.start());
    const qint64 pid = casora.pid();

    // Loaded: the page and the version check were asked for, and the page shows.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.requestsOnPath(QStringLiteral("/vesk2015")).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.requestsWith(QStringLiteral("r"), QStringLiteral("appQt/getVersion")).isEmpty(), 30000);
    const QString window = mainWindowOf(pid);
    QVERIFY2(!window.isEmpty(), "no main window");
    QImage shot = waitForPicture(window, pageShown);
    QVERIFY2(pageShown(shot), "the site's page does not show");

    QString why;
    QVERIFY2(staysIdle(pid, QStringLiteral("casora on a page"), &why), qPrintable(why));

    // Shown maximised: no frame round the title bar.
    QString fault;
    shot = waitForPicture(window, [&](const QImage &s) {
        checkTitleBar(s, 0, QStringLiteral("normalize_normal.png"), &fault);
        return fault.isEmpty();
    });
    keep(shot, QStringLiteral("casora-idle-%1-maximised.png").arg(name));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The caption buttons: left of the window buttons, each reads as its own
    // word better than as any other, and under the pointer turns blue.
    const QRect bar(0, 0, shot.width(), 35);
    const QString images[3] = {name == QLatin1String("maker") ? QStringLiteral("scan_download") : QStringLiteral("service"),
                               QStringLiteral("pelk"), QStringLiteral("brov")};
    QRect areas[3];
    for (int i = 0; i < 3; ++i) {
        const QImage normal = titleImage(images[i] + QStringLiteral("_normal.png"));
        const QPoint at = XDesktop::findIcon(shot, normal, bar);
        QVERIFY2(at.x() >= 0, qPrintable(images[i] + QStringLiteral(" not in the title bar")));
        areas[i] = QRect(at, normal.size());
    }
    keep(shot.copy(bar), QStringLiteral("casora-titlebar-%1.png").arg(name));
    for (int i = 0; i < 3; ++i) {
        QMap<double, QString> scores;
        QStringList all;
        for (const QString &word : kWords) {
            const double score = readsAs(shot, areas[i], word);
            scores.insert(score, word);
            all << word + QLatin1Char(' ') + QString::number(score, 'f', 2);
        }
        const QString figures = QStringLiteral("%1: reads as %2 (%3)").arg(images[i], scores.last(), all.join(QStringLiteral(", ")));
        qInfo().noquote() << figures;
        QVERIFY2(scores.last() == captions.at(i) && scores.lastKey() > 0.7, qPrintable(figures));
    }
    const QColor hoverBlue(40, 110, 200);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(count(shot, areas[i], [&](QRgb c) { return near(c, hoverBlue, 30); }), 0);
        moveTo(window, areas[i].center());
        const QImage hovered = waitForPicture(window, [&](const QImage &s) {
            return count(s, areas[i], [&](QRgb c) { return near(c, hoverBlue, 30); }) >= 40;
        }, 10000);
        QVERIFY2(count(hovered, areas[i], [&](QRgb c) { return near(c, hoverBlue, 30); }) >= 40,
                 qPrintable(images[i] + QStringLiteral(" does not change under the pointer")));
        if (i == 0)
            keep(hovered.copy(bar), QStringLiteral("casora-titlebar-%1-hover.png").arg(name));
        QMap<double, QString> scores;
        for (const QString &word : kWords)
            scores.insert(readsAs(hovered, areas[i], word), word);
        QCOMPARE(scores.last(), captions.at(i));
    }

    // Restore, then maximise again with the window button: the frame shows
    // and goes, the title bar stays whole, and the window is idle again.
    const QImage restoreIcon = titleImage(QStringLiteral("normalize_normal.png"));
    moveTo(window, XDesktop::findIcon(shot, restoreIcon, bar) + QPoint(restoreIcon.width() / 2, restoreIcon.height() / 2));
    XDesktop::xdotool({"click", "1"});
    pointerAway();
    shot = waitForPicture(window, [&](const QImage &s) {
        checkTitleBar(s, 5, QStringLiteral("maximize_normal.png"), &fault);
        return fault.isEmpty();
    });
    keep(shot, QStringLiteral("casora-idle-%1-restored.png").arg(name));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(staysIdle(pid, QStringLiteral("casora restored"), &why), qPrintable(why));

    const QImage maximiseIcon = titleImage(QStringLiteral("maximize_normal.png"));
    const QPoint maximiseAt = XDesktop::findIcon(shot, maximiseIcon, QRect(0, 0, shot.width(), 45));
    QVERIFY(maximiseAt.x() >= 0);
    moveTo(window, maximiseAt + QPoint(maximiseIcon.width() / 2, maximiseIcon.height() / 2));
    XDesktop::xdotool({"click", "1"});
    pointerAway();
    shot = waitForPicture(window, [&](const QImage &s) {
        checkTitleBar(s, 0, QStringLiteral("normalize_normal.png"), &fault);
        return fault.isEmpty();
    });
    keep(shot, QStringLiteral("casora-idle-%1-maximised-again.png").arg(name));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(pageShown(shot), "the page is gone after maximise and restore");
    QVERIFY2(staysIdle(pid, QStringLiteral("casora maximised again"), &why), qPrintable(why));
}

void TestIdle::casoraIdlesWithThePrintWizard()
{
    FakeBackend backend;
    serveSite(backend, kPrintPage);
    backend.setCommand("load_report_config", FakeBackend::json(R"({"names":[{"name":"A","force":"1"},{"name":"B"}]})"));
    CasoraProcess casora(backend);
    casora.addSettings("[General]\nreportWizardX=0\nreportWizardY=0\nreportWizardWidth=1200\nreportWizardHeight=800\n"
                       "[maker]\nsiteMarkers=drov\n");
    QVERIFY(casora.isValid());
    pointerAway();
    QVERIFY(casora.start());
    const qint64 pid = casora.pid();

    // The page asked for the wizard's configuration, and the wizard shows its
    // template list (A with the quick icon).
    QTRY_VERIFY_WITH_TIMEOUT(!backend.requestsWith(QStringLiteral("cmd"), QStringLiteral("load_report_config")).isEmpty(), 30000);
    const QString wizard = waitForWindow(pid, [](const QString &title) { return title.startsWith(QStringLiteral("打印向导")); });
    QVERIFY2(!wizard.isEmpty(), "no print wizard");
    const QImage quick = QImage(sourceDir() + QStringLiteral("/report/ui/images/ext/quick.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!quick.isNull());
    XDesktop::xdotool({"windowraise", wizard});
    const QImage shot = waitForPicture(wizard, [&](const QImage &s) {
        return XDesktop::findIcon(s, quick, QRect(s.width() - 200, 0, 200, s.height())).x() >= 0;
    });
    keep(shot, QStringLiteral("casora-idle-print-wizard.png"));
    QVERIFY2(XDesktop::findIcon(shot, quick, QRect(shot.width() - 200, 0, 200, shot.height())).x() >= 0,
             "the wizard's template list does not show");
    QTRY_VERIFY_WITH_TIMEOUT(!backend.requestsWith(QStringLiteral("r"), QStringLiteral("appQt/getVersion")).isEmpty(), 30000);

    QString why;
    QVERIFY2(staysIdle(pid, QStringLiteral("casora with the print wizard"), &why), qPrintable(why));
}

void TestIdle::tivolenIdlesOnItsOrderList()
{
    FakeBackend backend;
    TempProgramDir prog;
    QTemporaryDir home;
    QVERIFY(prog.isValid() && home.isValid());
    backend.setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"}])"));
    backend.setCommand("load_order", FakeBackend::json(R"([
        {"id":1,"order_code":"A100","customer":"张三"},
        {"id":2,"order_code":"A101","customer":"李四"},
        {"id":3,"order_code":"B200","customer":"王五"}])"));

    QProcess tivolen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVERN_PROGRAM_DIR"), prog.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    tivolen.setProcessEnvironment(env);
    tivolen.setProcessChannelMode(QProcess::ForwardedChannels);
    pointerAway();
    tivolen.start(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/tivolen"),
                  {backend.url(QStringLiteral("/index.php?uid=7&uname=zs"))});
    QVERIFY(tivolen.waitForStarted());
    auto stop = qScopeGuard([&tivolen] {
        tivolen.terminate();
        if (!tivolen.waitForFinished(10000)) {
            tivolen.kill();
            tivolen.waitForFinished();
        }
    });

    // Loaded: both requests answered, and the list shows its three orders
    // (their codes in blue, underlined).
    QVERIFY(backend.waitForRequests(2, 30000));
    const QString window = waitForWindow(tivolen.processId(), [](const QString &title) { return title == QStringLiteral("订单列表"); });
    QVERIFY2(!window.isEmpty(), "no order list");
    auto blueRows = [](const QImage &s) {
        int rows = 0;
        for (int y = 0; y < s.height(); ++y) {
            int run = 0, longest = 0;
            for (int x = 0; x < s.width(); ++x) {
                const QRgb c = s.pixel(x, y);
                run = (qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90) ? run + 1 : 0;
                longest = qMax(longest, run);
            }
            rows += longest >= 15 ? 1 : 0;
        }
        return rows;
    };
    const QImage shot = waitForPicture(window, [&](const QImage &s) { return blueRows(s) >= 3; });
    keep(shot, QStringLiteral("tivolen-idle-orders.png"));
    QVERIFY2(blueRows(shot) >= 3, "the order list does not show its orders");

    QString why;
    QVERIFY2(staysIdle(tivolen.processId(), QStringLiteral("tivolen on its order list"), &why), qPrintable(why));
    QCOMPARE(tivolen.state(), QProcess::Running);
}

QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
