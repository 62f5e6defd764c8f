// The real tivolen program on an X server of its own (Xvfb): its start-up
// with a wrong argument count, a run against the fake back-end whose window
// is checked on screen (blue, underlined first column) and filtered by typing
// into it, and an order opened in its form with its photo, quick notes and
// calculation results, each checked by what the screen shows; then two
// orders printed through the print wizard to the CUPS PDF queue, and a label
// template printed for one order as many times as its tag asks. xdotool plays
// the user and the window manager.
#include "casoraprocess.h"
#include "fakebackend.h"
#include "json.h"
#include "pdffiles.h"
#include "tempprogramdir.h"
#include "windowtesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace {

QString tivolenPath()
{
    return qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/tivolen");
}

// Starts the program on the X server with `prog` as its program folder;
// `extra` is added to the test's own environment.
void startTivolen(QProcess &tivolen, const TempProgramDir &prog, const QStringList &args,
                  const QMap<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert("TALVERN_PROGRAM_DIR", prog.path());
    env.remove("QT_QPA_PLATFORM");
    tivolen.setProcessEnvironment(env);
    tivolen.start(tivolenPath(), args);
}

// Runs xdotool and returns its standard output, trimmed.
QString xdotool(const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The X window of the program's process with that title; 0 when none shows up.
// (xdotool's search takes a window that meets any one of its conditions
// unless told to require all: the process's other windows would match.)
// The bound only ends a hang.
WId findWindow(qint64 pid, const QString &title)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QString out =
            xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", title});
        const QStringList ids = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return WId(ids.last().toULongLong());
        QTest::qWait(100);
    }
    return 0;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

// The lines of the image that hold a run of at least 15 blue pixels (an
// underline of blue text), counted once per group of neighbouring lines,
// with the leftmost x of those runs.
int underlines(const QImage &image, int *leftmost)
{
    int count = 0;
    int lastLine = -10;
    *leftmost = image.width();
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        bool found = false;
        for (int x = 0; x < image.width(); ++x) {
            run = isBlue(image.pixel(x, y)) ? run + 1 : 0;
            if (run == 15) {
                found = true;
                *leftmost = qMin(*leftmost, x - 14);
            }
        }
        if (found) {
            if (y - lastLine > 3)
                ++count;
            lastLine = y;
        }
    }
    return count;
}


// Dark pixels: text and lines drawn in black.
bool isInk(QRgb c)
{
    return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110;
}

bool isRed(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

bool isGreen(QRgb c)
{
    return qGreen(c) > 150 && qRed(c) < 90 && qBlue(c) < 90;
}

// The background of a chosen list entry.
bool isHighlight(QRgb c)
{
    return qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) > 100 && qGreen(c) < 190;
}

// The green of the icons.
bool isIconGreen(QRgb c)
{
    return qGreen(c) > 110 && qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 40;
}

// A horizontal band of lines that hold matching pixels (text lines, table
// rows), neighbouring lines joined.
struct Band {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int pixels = 0;
    QPoint centre() const { return QPoint((left + right) / 2, (top + bottom) / 2); }
};

QList<Band> bands(const QImage &image, QRect region, bool (*match)(QRgb), int minPerLine = 1, int joinGap = 2)
{
    region &= image.rect();
    QList<Band> list;
    int lastLine = -10;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        int count = 0;
        int left = region.right();
        int right = region.left();
        for (int x = region.left(); x <= region.right(); ++x) {
            if (match(image.pixel(x, y))) {
                ++count;
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
        if (count < minPerLine)
            continue;
        if (y - lastLine > joinGap || list.isEmpty()) {
            list.append(Band{y, y, left, right, count});
        } else {
            Band &b = list.last();
            b.bottom = y;
            b.left = qMin(b.left, left);
            b.right = qMax(b.right, right);
            b.pixels += count;
        }
        lastLine = y;
    }
    return list;
}

int countPixels(const QImage &image, QRect region, bool (*match)(QRgb))
{
    int n = 0;
    for (const Band &b : bands(image, region, match))
        n += b.pixels;
    return n;
}

// The bounding box of the pixels that differ, within `region`, between two
// pictures of one size (by default anywhere).
QRect changed(const QImage &a, const QImage &b, QRect region = QRect())
{
    QRect box;
    if (a.size() != b.size())
        return box;
    region = region.isNull() ? a.rect() : region & a.rect();
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 60)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage grabWindow(WId window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage grabScreen()
{
    return grabWindow(0);
}

void saveShot(const QImage &image, const QString &name)
{
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void placeWindow(WId window, int x, int y, int width, int height)
{
    xdotool({"windowmove", "--sync", QString::number(window), QString::number(x), QString::number(y)});
    xdotool({"windowsize", "--sync", QString::number(window), QString::number(width), QString::number(height)});
    xdotool({"windowraise", QString::number(window)});
}

void focusWindow(WId window)
{
    xdotool({"windowraise", QString::number(window)});
    xdotool({"windowfocus", "--sync", QString::number(window)});
}

// Clicks at a point of a window (window coordinates).
void clickAt(WId window, const QPoint &at, int repeat = 1, int button = 1)
{
    focusWindow(window);
    xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
    xdotool({"click", "--repeat", QString::number(repeat), "--delay", "80", QString::number(button)});
}

void key(WId window, const QString &keys)
{
    focusWindow(window);
    xdotool({"key", "--clearmodifiers", keys});
}

// Waits until a new picture differs from `before` within `region`, then
// lets the painting finish: the last picture, and in `box` where it changed.
QImage awaitChange(const QImage &before, const std::function<QImage()> &grabber, const QRect &region, QRect *box)
{
    QImage after;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        after = grabber();
        *box = changed(before, after, region);
        if (box->isValid())
            break;
    }
    QTest::qWait(300);
    after = grabber();
    *box = changed(before, after, region);
    return after;
}

// Where a window stands on the screen (its top left corner), as the X server
// has it.
QPoint windowAt(WId window)
{
    const QString out = xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    QPoint at(-1, -1);
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X=")))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Places a window of that size at `preferred`, moved left and up as far as
// needed to keep `margin` free right of and below it on the screen (whatever
// its size), and returns where it then stands.
QPoint placeOnScreen(WId window, QPoint preferred, QSize size, QSize margin = QSize())
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int x = qMax(0, qMin(preferred.x(), screen.width() - size.width() - margin.width()));
    const int y = qMax(0, qMin(preferred.y(), screen.height() - size.height() - margin.height()));
    placeWindow(window, x, y, size.width(), size.height());
    return windowAt(window);
}

// Where the order form goes: away from the top left corner, where new
// windows show up, with room right of it for the menu of its last button.
const QPoint FormPlace(700, 560);
const QSize FormSize(857, 601);
const QSize FormMargin(43, 39);

// Typing one letter into the focused editor of a window: where the picture changed.
QRect typedAt(WId window)
{
    focusWindow(window);
    QTest::qWait(300);
    const QImage before = grabWindow(window);
    xdotool({"type", "W"});
    QRect box;
    awaitChange(before, [window] { return grabWindow(window); }, QRect(), &box);
    return box;
}

// The rows of text of a table panel: its header and one band per filled row
// (lines of a glyph a few pixels apart belong to one row).
QList<Band> tableRows(const QImage &dialog)
{
    const QRect table(dialog.width() * 3 / 10, 24, dialog.width() * 7 / 10 - 8, dialog.height() - 24 - 44);
    return bands(dialog, table, isInk, 1, 6);
}

// A list entry: dark text, or the highlight of the chosen one.
bool isEntry(QRgb c)
{
    return isInk(c) || isHighlight(c);
}

// The colour of the band each row of the print templates draws.
bool isMagenta(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) > 170;
}

// A window of the program that was not there before; empty when none came in time.
QString newWindow(qint64 pid, const QStringList &before, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        QTest::qWait(200);
        for (const auto &w : XDesktop::windows(pid)) {
            if (!before.contains(w.second))
                return w.second;
        }
    }
    return QString();
}

// The program's window with exactly this title; 0 when none shows up in time.
WId titledWindow(qint64 pid, const QString &title, int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        const QStringList ids = XDesktop::windowsNamed(title, pid);
        if (!ids.isEmpty())
            return WId(ids.first().toULongLong(nullptr, 0));
        QTest::qWait(200);
    }
    return 0;
}

// Clicks the tool bar button that shows the print front end's image `file`
// (report/ui/images); false when the window shows no such button.
bool clickButton(WId window, const QString &file)
{
    const QImage icon = QImage(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/" + file)
                            .convertToFormat(QImage::Format_ARGB32);
    const QImage shot = XDesktop::grab(QString::number(window));
    const QPoint at = XDesktop::findIcon(shot, icon, QRect(0, 0, shot.width(), 90));
    if (at.x() < 0)
        return false;
    clickAt(window, at + QPoint(icon.width() / 2, icon.height() / 2));
    return true;
}

QStringList windowIds(qint64 pid)
{
    QStringList ids;
    for (const auto &w : XDesktop::windows(pid))
        ids << w.second;
    return ids;
}

// A template over the orders of "items": per order a magenta band, the
// barcode, the first profile's name and size, the colour attribute and the
// quote lines below.
QByteArray ordersTemplate()
{
    return QStringLiteral(
        "<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname></options>"
        "<details><detail datasource='items' height='34'><items>"
        "<rectangle posX='0' posY='0' width='8' height='8' lineStyle='none' fillColor='#e628c8' fillStyle='solid'/>"
        "<field posX='10' posY='0' width='40' height='6'>items.条码</field>"
        "<field posX='125' posY='0' width='30' height='6'>items.颜色</field>"
        "<field posX='10' posY='7' width='150' height='6'>items.型材_1_名称</field>"
        "<field posX='10' posY='13' width='150' height='6'>items.型材_1_尺寸</field>"
        "<field posX='10' posY='19' width='150' height='14'>items.报价明细</field>"
        "</items></detail></details></XReport>").toUtf8();
}

// A label: the barcode and the customer, one line per copy.
QByteArray labelTemplate()
{
    return QStringLiteral(
        "<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname></options>"
        "<details><detail datasource='items' height='10'><items>"
        "<field posX='10' posY='0' width='40' height='6'>items.barcode</field>"
        "<field posX='55' posY='0' width='40' height='6'>items.customer</field>"
        "</items></detail></details></XReport>").toUtf8();
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongArguments_data();
    void wrongArguments();
    void listOnScreen();
    void orderFormOnScreen();
    void orderFormKeepsItsSize();
    void printThroughTheWizard();

private:
    QImage grab(WId window, int expectedUnderlines, int *count, int *leftmost);
    // Starts the program on the back-end's order list, spreads the list
    // over the screen and finds the blue order code of each of its `orders`
    // rows. Fails the test (check QTest::currentTestFailed()) when it cannot.
    void openOrderList(QProcess &tivolen, const TempProgramDir &prog, FakeBackend &backend, int orders, WId *window,
                       QList<Band> *rows, const QMap<QString, QString> &extra = {});
};

void TestProgram::openOrderList(QProcess &tivolen, const TempProgramDir &prog, FakeBackend &backend, int orders,
                                WId *window, QList<Band> *rows, const QMap<QString, QString> &extra)
{
    startTivolen(tivolen, prog, {backend.url("/index.php?uid=7&uname=zs")}, extra);
    QVERIFY(tivolen.waitForStarted());
    // The start of the program on a busy machine: the bound only caps a hang.
    QVERIFY(backend.waitForRequests(2, 60000));
    *window = findWindow(tivolen.processId(), QStringLiteral("订单列表"));
    QVERIFY2(*window, "the order list shows");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    placeWindow(*window, 0, 0, screen.width(), screen.height());
    int count = 0;
    int leftmost = 0;
    const QImage list = grab(*window, orders, &count, &leftmost);
    QCOMPARE(count, orders);
    *rows = bands(list, list.rect(), isBlue, 15);
    QCOMPARE(rows->size(), orders);
}

void TestProgram::initTestCase()
{
    QVERIFY2(QFileInfo(tivolenPath()).isExecutable(), qPrintable(tivolenPath()));
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is needed");
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs under an X server");
}

void TestProgram::wrongArguments_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

void TestProgram::wrongArguments()
{
    QFETCH(int, count);
    FakeBackend backend;
    TempProgramDir prog;
    QStringList args;
    if (count == 2)
        args << backend.url("/index.php?uid=7&uname=zs") << QStringLiteral("second");
    QProcess tivolen;
    startTivolen(tivolen, prog, args);
    QVERIFY(tivolen.waitForStarted());

    const WId box = findWindow(tivolen.processId(), QStringLiteral("提示"));
    QVERIFY2(box, "the message box shows");
    xdotool({"windowfocus", "--sync", QString::number(box)});
    xdotool({"key", "--clearmodifiers", "Return"});
    QVERIFY(tivolen.waitForFinished(15000));
    QCOMPARE(tivolen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tivolen.exitCode(), 255);
    QVERIFY(QDir(prog.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QTest::qWait(200);
    QCOMPARE(backend.requestCount(), 0);
}

QImage TestProgram::grab(WId window, int expectedUnderlines, int *count, int *leftmost)
{
    // Other tests share the screen: raise the window and look until the
    // expected picture is there.
    QImage shot;
    for (int attempt = 0; attempt < 40; ++attempt) {
        xdotool({"windowraise", QString::number(window)});
        QTest::qWait(250);
        shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
        *count = underlines(shot, leftmost);
        if (*count == expectedUnderlines)
            break;
    }
    return shot;
}

void TestProgram::listOnScreen()
{
    FakeBackend backend;
    TempProgramDir prog;
    backend.setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"},{"label":"颜色","name":"yanse"}])"));
    backend.setCommand("load_order", FakeBackend::json(R"([
        {"id":1,"order_code":"A100","customer":"张三","attrs":[{"label":"颜色","name":"yanse","value":"白"}]},
        {"id":2,"order_code":"A101","customer":"李四"},
        {"id":3,"order_code":"B200","customer":"王五"},
        {"order_code":"B201","customer":"赵六"}])"));

    QProcess tivolen;
    startTivolen(tivolen, prog, {backend.url("/index.php?uid=7&uname=zs")});
    QVERIFY(tivolen.waitForStarted());

    // The start of the program on a busy machine: the bound only caps a hang.
    QVERIFY(backend.waitForRequests(2, 60000));
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QCOMPARE(backend.requests().at(0).queryValue("cmd"), QString("load_order_header"));
    QCOMPARE(backend.requests().at(1).target,
             QByteArray("/index.php?uid=7&uname=zs&cmd=load_order&from=") + today.toLatin1() + "&to=" + today.toLatin1());
    QVERIFY(QFileInfo(prog.filePath("Tivolen")).isDir());

    const WId window = findWindow(tivolen.processId(), QStringLiteral("订单列表"));
    QVERIFY2(window, "the order list shows");
    // No window manager runs here: do what one does for a maximised window.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    xdotool({"windowmove", "--sync", QString::number(window), "0", "0"});
    xdotool({"windowsize", "--sync", QString::number(window), QString::number(screen.width()),
             QString::number(screen.height())});

    int count = 0;
    int leftmost = 0;
    QImage shot = grab(window, 4, &count, &leftmost);
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("/tivolen-orders.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;

    // One blue underline per order, all in the first column.
    QCOMPARE(count, 4);
    QVERIFY2(leftmost < shot.width() / 3, qPrintable(QString::number(leftmost)));
    QVERIFY(QImage(file).size() == shot.size());

    // Typing goes to the search box and filters the first column.
    xdotool({"windowfocus", "--sync", QString::number(window)});
    xdotool({"type", "--delay", "50", "a10"});
    shot = grab(window, 2, &count, &leftmost);
    QCOMPARE(count, 2);
    xdotool({"type", "--delay", "50", "1"});
    shot = grab(window, 1, &count, &leftmost);
    QCOMPARE(count, 1);
    QCOMPARE(backend.requestCount(), 2);

    tivolen.terminate();
    QVERIFY(tivolen.waitForFinished(10000));
}

void TestProgram::orderFormOnScreen()
{
    FakeBackend backend;
    TempProgramDir prog;
    QVERIFY(prog.writeFile("photo/resize/77.jpg", WindowTesting::imageBytes(QColor(0, 200, 0), "JPG", QSize(240, 180))));

    backend.setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"},
            {"label":"备注","name":"beizhu"},{"label":"颜色","name":"yanse"}])"));
    backend.setCommand("load_order", FakeBackend::json(R"([
        {"id":1,"order_code":"A100","customer":"张三","photo_id":"77",
         "attrs":[{"label":"备注","name":"beizhu","value":"急","list":["急"]},
                  {"label":"颜色","name":"yanse","value":"白","list":["白","黑"],"plist":["10","20"]},
                  {"label":"把手","name":"bashou","value":"银","list":["银","金"],"plist":["5","8"]},
                  {"label":"锁具","name":"suo","value":"A","list":["A","B","C"],"plist":["1","2","3"]}],
         "outitem":{"boms":[{"name":"边框","size":"1200","count":"2"},{"name":"中梃","size":"800","count":"1"},
                            {"name":"扇","size":"600","count":"2"}],
                    "addons":[{"name":"把手","count":"1","color":"银"}],
                    "glasses":[{"name":"钢化","height":"1000","width":"500","count":"2"},
                               {"name":"夹胶","height":"900","width":"400","count":"1"}],
                    "tags":[{"tag_name":"门标签","quantity":2}],
                    "moneys":[{"name":"材料","price":"5.2","quantity":"2","money":"10.4"},
                              {"name":"加工","price":"20.3","quantity":"1","money":"20.3"}]}},
        {"id":2,"order_code":"A101","customer":"李四","photo_id":"78",
         "outitem":{"boms":[{"name":"边框"}],"moneys":[{"name":"安装","price":"100","quantity":"1","money":"100"}]}}])"));
    backend.setCommand("load_quick_note", FakeBackend::json(R"([{"content":"加急"},{"content":"送货上门"}])"));

    QProcess tivolen;
    WId window = 0;
    QList<Band> rows;
    openOrderList(tivolen, prog, backend, 2, &window, &rows);
    if (QTest::currentTestFailed())
        return;

    // A double-click on the first order opens its form.
    clickAt(window, QPoint(rows.at(0).left + 10, rows.at(0).centre().y()), 2);
    const WId form = findWindow(tivolen.processId(), QStringLiteral("订单信息"));
    QVERIFY2(form, "the order form shows");
    const QPoint FormAt = placeOnScreen(form, FormPlace, FormSize, FormMargin);
    QImage shot;
    // Once the form has painted its photo; the bound only ends a hang.
    const bool photoShown =
        QTest::qWaitFor([&] { return bands(shot = grabWindow(form), shot.rect(), isGreen, 100).size() == 1; }, 60000);
    saveShot(shot, "tivolen-form");
    QVERIFY2(photoShown, "the form shows one photo (screenshot tivolen-form)");
    const int width = shot.width();

    // The photo from photo/resize/77.jpg fills the picture of the right
    // column; nothing else is green.
    const QList<Band> greens = bands(shot, shot.rect(), isGreen, 100);
    QCOMPARE(greens.size(), 1);
    const int photoLeft = greens.first().left;
    const int middle = photoLeft / 2 + 6;   // between the two attribute columns
    QVERIFY2(photoLeft > width / 2 && greens.first().pixels > 20000,
             qPrintable(QStringLiteral("%1 %2").arg(photoLeft).arg(greens.first().pixels)));

    // Two column attributes on the left, two extra ones on the right.
    const QList<Band> leftCaptions = bands(shot, QRect(12, 5, 78, 540), isInk, 2, 4);
    const QList<Band> rightCaptions = bands(shot, QRect(middle + 2, 5, 78, 540), isInk, 2, 4);
    QCOMPARE(leftCaptions.size(), 2);
    QCOMPARE(rightCaptions.size(), 2);
    QVERIFY(qAbs(leftCaptions.at(0).top - rightCaptions.at(0).top) < 4);

    // The captions are bold: "备注" on the left holds more ink than the
    // plain label "备注" over the notes.
    const QList<Band> links = bands(shot, QRect(photoLeft, 0, width - photoLeft, shot.height()), isBlue, 15);
    QVERIFY(!links.isEmpty());   // "更换图片..."
    const QList<Band> noteRow = bands(shot, QRect(photoLeft, links.first().bottom + 2, width - photoLeft, 40), isInk, 1);
    QVERIFY(!noteRow.isEmpty());
    const QList<Band> plainLabel = bands(shot, QRect(photoLeft, noteRow.first().top, 60, noteRow.first().bottom - noteRow.first().top + 1), isInk);
    QVERIFY(!plainLabel.isEmpty());
    const int boldInk = leftCaptions.at(0).pixels;
    int plainInk = 0;
    for (const Band &b : plainLabel)
        plainInk += b.pixels;
    QVERIFY2(boldInk > plainInk * 5 / 4, qPrintable(QStringLiteral("%1 %2").arg(boldInk).arg(plainInk)));

    // Enter walks from editor to editor, left column first, then into the notes.
    // Where a typed letter lands, found by what changes on screen. When the
    // picture missed it (a blinking cursor, a slow paint), one more letter
    // goes into the same editor.
    auto editorRow = [](int left, int right, const Band &row) {
        return QRect(left, row.top - 12, right - left, row.bottom - row.top + 24);
    };
    auto typesInto = [form](const QRect &expected, QRect *seen) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            *seen = typedAt(form);
            if (seen->isValid() && expected.contains(*seen))
                return true;
        }
        return false;
    };
    const QList<QRect> walk = {editorRow(0, middle, leftCaptions.at(0)), editorRow(0, middle, leftCaptions.at(1)),
                               editorRow(middle, photoLeft, rightCaptions.at(0)),
                               editorRow(middle, photoLeft, rightCaptions.at(1)),
                               QRect(photoLeft, noteRow.first().bottom + 1, width - photoLeft, shot.height())};
    clickAt(form, QPoint(140, leftCaptions.at(0).centre().y()));
    for (int i = 0; i < walk.size(); ++i) {
        if (i == walk.size() - 1) {
            // The last editor's options with their prices, in its list.
            const QImage beforeList = grabScreen();
            key(form, "F4");
            QRect listBox;
            const QImage withList = awaitChange(beforeList, grabScreen, QRect(FormAt, shot.size()), &listBox);
            saveShot(withList, "tivolen-form-list");
            key(form, "Escape");
            // Below the combo box: "A", "B" and "C", each with its price; the
            // current one highlighted.
            const QRect entriesBox = listBox & QRect(0, FormAt.y() + rightCaptions.at(1).bottom + 8, withList.width(), withList.height());
            const QList<Band> options = bands(withList, entriesBox, isInk, 1, 4);
            const QList<Band> highlighted = bands(withList, entriesBox, isHighlight, 20);
            QCOMPARE(options.size() + highlighted.size(), 3);
            QCOMPARE(highlighted.size(), 1);
            for (const Band &b : options)
                QVERIFY2(b.right - b.left > 30, qPrintable(QString::number(b.right - b.left)));
        }
        if (i > 0)
            key(form, "Return");
        QRect seen;
        QVERIFY2(typesInto(walk.at(i), &seen),
                 qPrintable(QStringLiteral("editor %1: the typing changed %2,%3 %4x%5")
                                .arg(i).arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())));
    }
    saveShot(grabWindow(form), "tivolen-form-walk");

    // "快捷备注" lists the quick notes, "设置..." last with its icon.
    const Band button = bands(shot, QRect(width - 120, noteRow.first().top, 110, noteRow.first().bottom - noteRow.first().top + 1), isInk).first();
    const QImage beforeMenu = grabScreen();
    clickAt(form, button.centre());
    // The menu opens at the mouse pointer.
    QRect menuBox;
    const QImage withMenu = awaitChange(beforeMenu, grabScreen,
                                        QRect(FormAt + button.centre() - QPoint(60, 40), QSize(460, 260)), &menuBox);
    saveShot(withMenu, "tivolen-quicknotes");
    const QList<Band> entries = bands(withMenu, menuBox, isInk, 2);
    QCOMPARE(entries.size(), 3);
    QVERIFY(countPixels(withMenu, QRect(menuBox.left(), entries.last().top - 4, menuBox.width(), entries.last().bottom - entries.last().top + 8), isIconGreen) > 20);
    QCOMPARE(countPixels(withMenu, QRect(menuBox.left(), entries.first().top - 4, menuBox.width(), entries.first().bottom - entries.first().top + 8), isIconGreen), 0);

    // "设置..." opens the settings, which list the notes again.
    const int notesAsked = backend.requestCount();
    xdotool({"mousemove", QString::number(entries.last().centre().x()), QString::number(entries.last().centre().y())});
    QTest::qWait(200);
    xdotool({"click", "1"});
    const WId settings = findWindow(tivolen.processId(), QStringLiteral("设置描述"));
    QVERIFY2(settings, "the quick-note settings show");
    QVERIFY(backend.waitForRequests(notesAsked + 1));
    placeOnScreen(settings, QPoint(100, 700), QSize(400, 300));
    QImage settingsShot;
    QTRY_COMPARE_WITH_TIMEOUT(bands(settingsShot = grabWindow(settings),
                                    QRect(0, 0, settingsShot.width(), settingsShot.height() - 45), isInk, 2).size(), 2, 5000);
    saveShot(settingsShot, "tivolen-quicknote-settings");
    key(settings, "Escape");
    QTest::qWait(300);

    // "查看后台(计算结果)" opens the results on the profiles.
    const QList<Band> outItemLink = bands(shot, QRect(0, shot.height() - 50, middle, 50), isBlue, 15);
    QVERIFY(!outItemLink.isEmpty());
    clickAt(form, QPoint(outItemLink.first().centre().x(), outItemLink.first().top - 6));
    const WId results = findWindow(tivolen.processId(), QStringLiteral("后台运算明细"));
    QVERIFY2(results, "the results show");
    placeOnScreen(results, QPoint(820, 100), QSize(776, 432));
    QImage resultShot;
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(resultShot = grabWindow(results)).size(), 1 + 3, 5000);
    saveShot(resultShot, "tivolen-results-bom");

    // Each category shows its rows.
    // The category buttons stand left of the table and its row numbers.
    const QList<Band> buttons = bands(resultShot, QRect(0, 0, 95, resultShot.height() - 44), isInk, 2);
    QCOMPARE(buttons.size(), 6);
    const QList<int> expected = {1 + 1, 1 + 2, 1 + 2 + 1, 1 + 0, 1 + 1, 1 + 3};   // 配件 玻璃板材 报价 计件工资 标签数量 型材
    const QList<int> order = {1, 2, 3, 4, 5, 0};
    for (int i = 0; i < order.size(); ++i) {
        clickAt(results, buttons.at(order.at(i)).centre());
        QTRY_VERIFY2_WITH_TIMEOUT(tableRows(resultShot = grabWindow(results)).size() == expected.at(i),
                                  qPrintable(QStringLiteral("button %1: %2 rows").arg(order.at(i)).arg(tableRows(resultShot).size())),
                                  5000);
    }

    // The quote lines end with "---" and the total in red.
    clickAt(results, buttons.at(3).centre());
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(resultShot = grabWindow(results)).size(), 4, 5000);
    saveShot(resultShot, "tivolen-results-quote");
    const QList<Band> quote = tableRows(resultShot);
    const Band total = quote.last();
    const QRect totalRow(0, total.top - 2, resultShot.width(), total.bottom - total.top + 5);
    const QList<Band> red = bands(resultShot, totalRow, isRed);
    QVERIFY(!red.isEmpty());
    QVERIFY(red.first().left > resultShot.width() * 2 / 3);   // in the last column
    // The "---" of the columns before it: short dark strokes only.
    const QRect dashes(resultShot.width() * 3 / 10, totalRow.top(), red.first().left - 4 - resultShot.width() * 3 / 10,
                       totalRow.height());
    const QList<Band> dashLines = bands(resultShot, dashes, isInk);
    QCOMPARE(dashLines.size(), 1);
    QVERIFY(dashLines.first().bottom - dashLines.first().top <= 2);
    QVERIFY(total.left < red.first().left);
    QCOMPARE(countPixels(resultShot, QRect(0, quote.at(1).top - 2, resultShot.width(), quote.at(2).bottom - quote.at(1).top + 4), isRed), 0);

    // The next order opens on the quote lines too.
    key(results, "Escape");
    key(form, "Escape");
    QTest::qWait(300);
    clickAt(window, QPoint(rows.at(1).left + 10, rows.at(1).centre().y()), 1, 3);
    QTest::qWait(500);
    xdotool({"key", "b"});
    const WId again = findWindow(tivolen.processId(), QStringLiteral("后台运算明细"));
    QVERIFY(again);
    placeOnScreen(again, QPoint(820, 100), QSize(776, 432));
    QTRY_COMPARE_WITH_TIMEOUT(tableRows(resultShot = grabWindow(again)).size(), 1 + 1 + 1, 5000);
    saveShot(resultShot, "tivolen-results-next");
    const QList<Band> next = tableRows(resultShot);
    QVERIFY(!bands(resultShot, QRect(0, next.last().top - 2, resultShot.width(), next.last().bottom - next.last().top + 5), isRed).isEmpty());

    tivolen.terminate();
    QVERIFY(tivolen.waitForFinished(10000));
}

// The size of a window as the X server has it.
QSize windowSize(WId window)
{
    const QString out = xdotool({"getwindowgeometry", QString::number(window)});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// The box of the green pixels of a picture.
QRect greenBox(const QImage &image)
{
    QRect box;
    for (const Band &b : bands(image, image.rect(), isGreen, 3))
        box |= QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom));
    return box;
}

// The order form with a photo far larger than the screen and with a small
// one: the form keeps its size, which fits a 1366 x 768 screen, and shows
// each photo whole with its own proportions.
void TestProgram::orderFormKeepsItsSize()
{
    FakeBackend backend;
    TempProgramDir prog;
    QVERIFY(prog.writeFile("photo/resize/81.jpg", WindowTesting::imageBytes(QColor(0, 200, 0), "JPG", QSize(2400, 1800))));
    QVERIFY(prog.writeFile("photo/resize/82.jpg", WindowTesting::imageBytes(QColor(0, 200, 0), "JPG", QSize(300, 200))));
    backend.setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"}])"));
    backend.setCommand("load_order", FakeBackend::json(R"([
        {"id":1,"order_code":"A100","customer":"张三","photo_id":"81"},
        {"id":2,"order_code":"A101","customer":"李四","photo_id":"82"}])"));
    backend.setCommand("load_quick_note", FakeBackend::json(R"([{"content":"加急"}])"));

    QProcess tivolen;
    WId window = 0;
    QList<Band> rows;
    openOrderList(tivolen, prog, backend, 2, &window, &rows);
    if (QTest::currentTestFailed())
        return;
    const QSize screen = QGuiApplication::primaryScreen()->size();

    QList<QSize> sizes;
    const QList<double> aspects = {2400.0 / 1800, 300.0 / 200};
    WId form = 0;
    for (int order = 0; order < 2; ++order) {
        clickAt(window, QPoint(rows.at(order).left + 10, rows.at(order).centre().y()), 2);
        if (!form) {
            form = titledWindow(tivolen.processId(), QStringLiteral("订单信息"));
            QVERIFY2(form, "the order form shows");
        }
        // Moved off the list, its size left as the program made it.
        const QPoint formAt(qMax(0, qMin(FormPlace.x(), screen.width() - FormSize.width() - FormMargin.width())),
                            qMax(0, qMin(FormPlace.y(), screen.height() - FormSize.height() - FormMargin.height())));
        xdotool({"windowmove", "--sync", QString::number(form), QString::number(formAt.x()), QString::number(formAt.y())});
        xdotool({"windowraise", QString::number(form)});
        QImage shot;
        QRect photo;
        auto showsThePhoto = [&] {
            shot = grabWindow(form);
            photo = greenBox(shot);
            return photo.width() > 50 && qAbs(double(photo.width()) / photo.height() - aspects.at(order)) < 0.05;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(showsThePhoto(), qPrintable(QStringLiteral("order %1: green %2x%3 in %4x%5, window %6x%7")
            .arg(order).arg(photo.width()).arg(photo.height()).arg(shot.width()).arg(shot.height())
            .arg(windowSize(form).width()).arg(windowSize(form).height())), 10000);
        saveShot(shot, QStringLiteral("tivolen-form-photo-%1").arg(order + 1));
        sizes.append(windowSize(form));
        qInfo() << "order" << order + 1 << "form" << sizes.last() << "photo" << photo;
        // The photo stands whole inside the form.
        QVERIFY(shot.rect().contains(photo));
    }
    QCOMPARE(sizes.at(0), sizes.at(1));
    QVERIFY2(sizes.at(0).width() <= 1366 && sizes.at(0).height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(sizes.at(0).width()).arg(sizes.at(0).height())));
    QCOMPARE(sizes.at(0), QSize(857, 601));

    tivolen.terminate();
    QVERIFY(tivolen.waitForFinished(10000));
}

void TestProgram::printThroughTheWizard()
{
    const QString printer = qEnvironmentVariable("TALVERN_TEST_PRINTER");
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (printer.isEmpty() || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");
    for (const char *tool : {"xprop", "xwininfo", "pdftotext"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);

    // Print jobs are named after the template: unique names for this run.
    // cups-pdf writes the Chinese of a title as octal codes: the label's
    // file is found by the number.
    const QString token = QString::number(QCoreApplication::applicationPid());
    const QString listName = QStringLiteral("orders") + token;
    const QString labelName = QStringLiteral("门标签") + token;

    FakeBackend backend;
    TempProgramDir prog;
    backend.setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"},{"label":"颜色","name":"yanse"}])"));
    QVariantList orders;
    for (int n = 1; n <= 8; ++n) {
        orders.append(QVariantMap{
            {"id", n}, {"order_code", QStringLiteral("12-%1").arg(n)}, {"customer", QStringLiteral("cust%1").arg(n)},
            {"attrs", QVariantList{QVariantMap{{"label", "颜色"}, {"name", "yanse"}, {"value", QStringLiteral("tone%1").arg(n)},
                                               {"list", QVariantList{QStringLiteral("tone%1").arg(n), "grey"}}}}},
            {"outitem", QVariantMap{
                {"boms", QVariantList{QVariantMap{{"name", "frame"}, {"size", 1200 + n}, {"count", "2"}}}},
                {"moneys", QVariantList{QVariantMap{{"name", "labour"}, {"price", "5"}, {"quantity", n}, {"money", 5 * n}}}},
                {"tags", QVariantList{QVariantMap{{"tag_name", "门标签"}, {"quantity", n == 1 ? 3 : 1}}}}}}});
    }
    backend.setCommand("load_order", FakeBackend::json(Json::serialize(orders)));
    backend.setCommand("load_quick_note", FakeBackend::json(R"([{"content":"加急"}])"));
    backend.setCommand("load_report_names", FakeBackend::json(
        QStringLiteral(R"({"names":[{"name":"%1"},{"name":"%2"}]})").arg(listName, labelName).toUtf8()));
    backend.setCommand("save_report_log", FakeBackend::text("yes"));
    backend.setHandler([](const FakeBackend::Request &) { return FakeBackend::status(404); });
    backend.setCommand("download_tpl", FakeBackend::text(ordersTemplate()));

    QProcess tivolen;
    // The print system's default queue for this program. The orders are
    // listed: one blue underlined code per order.
    WId window = 0;
    QList<Band> rows;
    openOrderList(tivolen, prog, backend, 8, &window, &rows, {{"PRINTER", printer}, {"LPDEST", printer}});
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = tivolen.processId();
    const QSize screen = QGuiApplication::primaryScreen()->size();

    // Order 1 opened and its first attribute changed: nothing is sent but
    // the quick notes the form lists.
    const int before = backend.requestCount();
    clickAt(window, QPoint(rows.at(0).left + 10, rows.at(0).centre().y()), 2);
    const WId form = findWindow(pid, QStringLiteral("订单信息"));
    QVERIFY2(form, "the order form shows");
    placeOnScreen(form, FormPlace, FormSize, FormMargin);
    QImage formShot;
    QList<Band> captions;
    QTRY_VERIFY_WITH_TIMEOUT(!(captions = bands(formShot = grabWindow(form), QRect(12, 5, 78, 540), isInk, 2, 4)).isEmpty(),
                             10000);
    saveShot(formShot, "tivolen-print-form");
    clickAt(form, QPoint(140, captions.at(0).centre().y()));
    QVERIFY(typedAt(form).isValid());
    key(form, "Escape");
    QTest::qWait(1000);
    for (int i = before; i < backend.requestCount(); ++i)
        QCOMPARE(backend.requests().at(i).queryValue("cmd"), QString("load_quick_note"));
    backend.clearRequests();

    // Rows 5 and 7 chosen, then "打印(&P)".
    clickAt(window, QPoint(rows.at(4).left + 10, rows.at(4).centre().y()));
    xdotool({"keydown", "ctrl"});
    clickAt(window, QPoint(rows.at(6).left + 10, rows.at(6).centre().y()));
    xdotool({"keyup", "ctrl"});
    QVERIFY(clickButton(window, "print.png"));
    const WId wizard = titledWindow(pid, QStringLiteral("打印向导"));
    QVERIFY2(wizard, "the print wizard shows");
    const QString state = XDesktop::run("xprop", {"-id", QString::number(wizard), "_NET_WM_STATE"});
    QVERIFY2(state.contains("_NET_WM_STATE_MAXIMIZED_HORZ") && state.contains("_NET_WM_STATE_MAXIMIZED_VERT"),
             qPrintable(state));
    placeWindow(wizard, 0, 0, screen.width(), screen.height());
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsWith("cmd", "load_report_names").size(), 1, 10000);
    QCOMPARE(backend.requestsWith("cmd", "load_report_names").first().target,
             QByteArray("/index.php?uid=7&uname=zs&cmd=load_report_names&app_key=Tivolen"));

    // The two names of the reply in the template list on the right.
    const QString wizardId = QString::number(wizard);
    QImage shot;
    QList<Band> entries;
    const int panelLeft = screen.width() - 180;
    for (int i = 0; i < 40 && entries.size() != 2; ++i) {
        shot = XDesktop::grab(wizardId);
        entries = bands(shot, QRect(panelLeft, 100, 180, shot.height() - 100), isEntry, 1, 4);
    }
    saveShot(shot, "tivolen-print-wizard-names");
    QCOMPARE(entries.size(), 2);

    // Template 1 downloaded through the list's menu, then clicked.
    const auto downloadAndShow = [&](const Band &entry, const QString &name, int rowsShown) {
        // The menu opens at the pointer: "克隆", "添加", "改名", "删除",
        // "浏览", "下载", "上传" (the wizard stands at the screen's origin).
        // A busy machine may lose the click or paint the menu late: click
        // again when nothing opened, look again when the menu is not whole.
        const QRect menuRegion(entry.centre(), QSize(250, 300));
        QImage beforeMenu;
        QImage withMenu;
        QRect menuBox;
        QList<Band> menuEntries;
        for (int attempt = 0; attempt < 4 && menuEntries.size() != 7; ++attempt) {
            if (!menuBox.isValid()) {
                beforeMenu = grabScreen();
                clickAt(wizard, entry.centre(), 1, 3);
                withMenu = awaitChange(beforeMenu, grabScreen, menuRegion, &menuBox);
            } else {
                QTest::qWait(500);
                withMenu = grabScreen();
                menuBox = changed(beforeMenu, withMenu, menuRegion);
            }
            menuEntries = bands(withMenu, menuBox.adjusted(0, 4, 0, 0), isInk, 2);
        }
        saveShot(withMenu, "tivolen-print-list-menu");
        QCOMPARE(menuEntries.size(), 7);
        xdotool({"mousemove", QString::number(menuEntries.at(5).centre().x()), QString::number(menuEntries.at(5).centre().y())});
        QTest::qWait(200);
        xdotool({"click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(prog.exists("report2/" + name + ".xml"), 10000);
        const FakeBackend::Request download = backend.requestsWith("cmd", "download_tpl").last();
        QCOMPARE(download.queryValue("name"), name);
        QCOMPARE(download.queryValue("app_key"), QString("Tivolen"));
        for (int attempt = 0; attempt < 3 && !titledWindow(pid, QStringLiteral("打印向导  -- ") + name, 5000); ++attempt)
            clickAt(wizard, entry.centre());
        QCOMPARE(titledWindow(pid, QStringLiteral("打印向导  -- ") + name), wizard);
        if (rowsShown > 0) {
            // Rendered over "items": one magenta band per order.
            QList<Band> marks;
            for (int i = 0; i < 40 && marks.size() != rowsShown; ++i) {
                shot = XDesktop::grab(wizardId);
                marks = bands(shot, QRect(0, 90, panelLeft, shot.height() - 90), isMagenta, 5);
            }
            saveShot(shot, "tivolen-print-wizard");
            QCOMPARE(marks.size(), rowsShown);
        }
    };
    downloadAndShow(entries.at(0), listName, 2);
    if (QTest::currentTestFailed())
        return;

    // "打印", then the print dialog's default button: the print log goes
    // first, then the PDF.
    const auto printAndRead = [&](const QString &jobTitle, QString *text) {
        const QStringList open = windowIds(pid);
        QString dialog;
        for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
            QVERIFY2(clickButton(wizard, "print.png"), "no print button in the tool bar");
            dialog = newWindow(pid, open);
        }
        QVERIFY2(!dialog.isEmpty(), "no print dialog");
        QTRY_COMPARE_WITH_TIMEOUT(backend.requestsWith("cmd", "save_report_log").size(), 1, 10000);
        for (int attempt = 0; attempt < 3 && windowIds(pid).contains(dialog); ++attempt) {
            QTest::qWait(500);
            xdotool({"key", "--window", dialog, "Return"});
            for (int i = 0; i < 25 && windowIds(pid).contains(dialog); ++i)
                QTest::qWait(200);
        }
        QVERIFY2(!windowIds(pid).contains(dialog), "the print dialog stays open");
        const QString pdf = PdfFiles::waitForPrinted(pdfDir, jobTitle);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
        // Compatibility forms (some CJK glyphs come back as radicals) read as the plain characters.
        *text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC).simplified();
        // Kept beside the screenshots for a look.
        const QString kept = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/../screenshots/tivolen-printed.pdf");
        QFile::remove(kept);
        QFile::rename(pdf, kept);
        QFile::remove(pdf);
    };
    QString text;
    printAndRead(listName, &text);
    if (QTest::currentTestFailed())
        return;
    const FakeBackend::Request log = backend.requestsWith("cmd", "save_report_log").first();
    QCOMPARE(log.queryValue("ids"), QString("5,7"));
    QCOMPARE(log.queryValue("name"), listName);
    QCOMPARE(log.path, QString("/index.php"));
    for (const QString &expected : QStringList{"120005", "120007", "1205X2", "1207X2", "tone5", "tone7",
                                    "labour:5*5=25", "labour:5*7=35"})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
    QCOMPARE(text.count(QString("frame")), 2);
    QVERIFY2(!text.contains("120001") && !text.contains("1206X2"), qPrintable(text));

    // Order 1 alone on the label: as many labels as its tag asks for.
    backend.clearRequests();
    backend.setCommand("download_tpl", FakeBackend::text(labelTemplate()));
    clickAt(window, QPoint(rows.at(0).left + 10, rows.at(0).centre().y()));
    QVERIFY(clickButton(window, "print.png"));
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsWith("cmd", "load_report_names").size(), 1, 10000);
    placeWindow(wizard, 0, 0, screen.width(), screen.height());
    downloadAndShow(entries.at(1), labelName, 0);
    if (QTest::currentTestFailed())
        return;
    printAndRead(QStringLiteral("*") + token, &text);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(backend.requestsWith("cmd", "save_report_log").first().queryValue("ids"), QString("1"));
    QCOMPARE(backend.requestsWith("cmd", "save_report_log").first().queryValue("name"), labelName);
    QCOMPARE(text.count("120001"), 3);
    QCOMPARE(text.count("cust1"), 3);

    tivolen.terminate();
    QVERIFY(tivolen.waitForFinished(10000));
}

QTEST_MAIN(TestProgram)
#include "tst_orders_program.moc"
