// The real tivolen program under the test script's X server: its start-up
// with a wrong argument count, and a run against the fake back-end whose
// window is checked on screen (blue, underlined first column) and filtered
// by typing into it. xdotool plays the user and the window manager.
#include "fakebackend.h"
#include "json.h"
#include "tempprogramdir.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

QString tivolenPath()
{
    return qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/tivolen");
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
WId findWindow(qint64 pid, const QString &title)
{
    for (int i = 0; i < 100; ++i) {
        const QString out = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid), "--name", title});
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

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongArguments_data();
    void wrongArguments();
    void listOnScreen();

private:
    QImage grab(WId window, int expectedUnderlines, int *count, int *leftmost);
};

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVERN_PROGRAM_DIR", prog.path());
    env.remove("QT_QPA_PLATFORM");
    tivolen.setProcessEnvironment(env);
    tivolen.start(tivolenPath(), args);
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVERN_PROGRAM_DIR", prog.path());
    env.remove("QT_QPA_PLATFORM");
    tivolen.setProcessEnvironment(env);
    tivolen.start(tivolenPath(), {backend.url("/index.php?uid=7&uname=zs")});
    QVERIFY(tivolen.waitForStarted());

    QVERIFY(backend.waitForRequests(2, 15000));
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

QTEST_MAIN(TestProgram)
#include "tst_orders_program.moc"
