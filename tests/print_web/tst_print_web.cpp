// The real casora program under the test script's X server, on a customer's
// site that the fake back-end serves, with the template's data in MariaDB
// and printing to the CUPS PDF queue: a page of the site opens the print
// wizard through `vq.setPrintSlot` and `vq.showReport`; a click on the
// quick template A fetches and renders it, checked on screen; printing it
// lands a PDF with the database rows and reports the print. Casora then
// exits cleanly with the wizard open, and again while a configuration
// request is stalled. xdotool plays the user; no window manager runs, so
// the test closes the main window the way one would.
#include "casoraprocess.h"
#include "fakebackend.h"
#include "pdffiles.h"
#include "tempprogramdir.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor kBand(230, 40, 200);   // the filled rectangle in template A's page header
// The wizard opens at the top left, 1200 x 800; the maker's addresses on
// the fake back-end do not make the site one of the maker's.
const QByteArray kSettings = "[General]\nreportWizardX=0\nreportWizardY=0\nreportWizardWidth=1200\nreportWizardHeight=800\n"
                             "[maker]\nsiteMarkers=drov\n";
const char kDatabase[] = "talvern_print_web";

// The page opens the wizard as soon as its bridge is there.
const char kPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>orders</title></head>
<body><h1>订单 12, 13</h1><script>
(function setup() {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') { setTimeout(setup, 50); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var vq = channel.objects.vq;
        if (!vq) { document.title = 'novq'; return; }
        vq.setPrintSlot(location.origin + "/slot?order=12");
        vq.showReport("orders", "12,13", "7");
        document.title = 'asked';
    });
})();
</script></body></html>)HTML";

QMap<QString, QString> windowsOf(qint64 pid)
{
    QMap<QString, QString> found;
    for (const auto &w : XDesktop::windows(pid))
        found.insert(w.first, w.second);
    return found;
}

QString waitForWindow(qint64 pid, const QString &title, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QStringList ids = XDesktop::windowsNamed(title, pid);
        if (!ids.isEmpty())
            return ids.first();
        QTest::qWait(200);
    }
    return QString();
}

int pixelsOf(const QImage &image, const QColor &colour, const QRect &area)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12
                             && qAbs(c.blue() - colour.blue()) < 12
                         ? 1
                         : 0;
        }
    }
    return count;
}

// A click at a point of the window, raised first (other tests share the screen).
void click(const QString &window, const QPoint &local)
{
    XDesktop::xdotool({"windowraise", window});
    XDesktop::xdotool({"mousemove", "--sync", "--window", window, QString::number(local.x()), QString::number(local.y())});
    QTest::qWait(100);
    XDesktop::xdotool({"click", "1"});
}

// A window of the program that was not there before; empty when none came in time.
QString newWindow(qint64 pid, const QMap<QString, QString> &before, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTest::qWait(200);
        const QMap<QString, QString> now = windowsOf(pid);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!before.values().contains(it.value()))
                return it.value();
        }
    }
    return QString();
}

// Closes the main window of the casora run (its window that is not the
// wizard) and waits for a clean end of the program.
bool exitsCleanly(CasoraProcess &casora, QString *why)
{
    QString main;
    for (const auto &w : XDesktop::windows(casora.pid())) {
        if (!w.first.startsWith(QStringLiteral("打印向导")))
            main = w.second;
    }
    if (main.isEmpty() || !XDesktop::closeWindow(main)) {
        *why = QStringLiteral("no main window to close");
        return false;
    }
    if (!casora.process().waitForFinished(30000)) {
        *why = QStringLiteral("still running 30 s after its main window closed");
        return false;
    }
    *why = QStringLiteral("exit status %1, code %2").arg(int(casora.process().exitStatus())).arg(casora.process().exitCode());
    return casora.process().exitStatus() == QProcess::NormalExit && casora.process().exitCode() == 0;
}

} // namespace

class TestPrintWeb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagePrintsThroughTheWizard();
    void exitWhileConfigurationStalls();

private:
    void serveSite(FakeBackend &backend);
};

void TestPrintWeb::initTestCase()
{
    TALVERN_REQUIRE_DB();
    QVERIFY2(QFileInfo(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/casora").isExecutable(), "casora is built");
    for (const char *tool : {"xdotool", "xprop", "xwininfo", "pdftotext", "pdfinfo"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs under an X server");

    QString error;
    QSqlDatabase db = TestDb::openFresh("print_web_setup", kDatabase, &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    {
        QSqlQuery q(db);
        QVERIFY2(q.exec("create table orders (id int primary key, item varchar(40), qty int)"), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QString::fromUtf8("insert into orders values (11, '不打印', 1), (12, 'slidingdoor', 2), "
                                         "(13, 'casement', 5), (14, 'other', 9)")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("print_web_setup");
}

void TestPrintWeb::serveSite(FakeBackend &backend)
{
    FakeBackend::Reply page = FakeBackend::text(kPage);
    page.contentType = "text/html; charset=utf-8";
    backend.setPath("/vesk2015", page);
    backend.setPath("/vesk2015/", page);
    backend.setPath("/slot", FakeBackend::text("ok"));
    backend.setCommand("save_print_log", FakeBackend::text("yes"));
}

void TestPrintWeb::pagePrintsThroughTheWizard()
{
    const QString printer = qEnvironmentVariable("TALVERN_TEST_PRINTER");
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (printer.isEmpty() || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");

    // The job's title is the template's name: unique for this run.
    const QString token = QString::number(QCoreApplication::applicationPid());
    const QString nameA = QStringLiteral("A") + token;
    const QString nameB = QStringLiteral("B") + token;
    FakeBackend backend;
    serveSite(backend);
    const QString config = QStringLiteral(R"({"db":{"host":"%1","dbname":"%2","dbusername":"%3","dbpassword":"%4","dbport":"%5"},)"
                                          R"("names":[{"name":"%6","force":"1"},{"name":"%7"}]})")
                               .arg(TestDb::host(), QString::fromLatin1(kDatabase), TestDb::user(), TestDb::password())
                               .arg(TestDb::port())
                               .arg(nameA, nameB);
    backend.setCommand("load_report_config", FakeBackend::json(config.toUtf8()));
    const QByteArray templateA = QStringLiteral(
        "<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Noto Sans CJK SC</fontname></options>"
        "<datasources><datasource id='o' type=\"sql\" connID='Vostra'>select item, qty from orders "
        "where id in (12, 13) order by id</datasource></datasources>"
        "<pageheader height='40'><rectangle posX='10' posY='5' width='150' height='30' lineStyle='none' "
        "fillColor='#e628c8' fillStyle='solid'/></pageheader>"
        "<details><detail datasource='o' height='8'><items>"
        "<field id='i' posX='10' posY='0' width='80' height='6'>o.item</field>"
        "<field id='q' posX='100' posY='0' width='20' height='6'>o.qty</field></items></detail>"
        "</details></XReport>").toUtf8();
    backend.setCommand("download_tpl", FakeBackend::text(templateA));

    CasoraProcess casora(backend);
    casora.addSettings(kSettings);
    QVERIFY(casora.isValid());
    // The print system's default queue for this program.
    QVERIFY(casora.start({{"PRINTER", printer}, {"LPDEST", printer}}));
    const qint64 pid = casora.pid();

    // The page's call: the configuration of orders for user 7 and records 12, 13.
    const QString wizard = waitForWindow(pid, QStringLiteral("打印向导"));
    QVERIFY2(!wizard.isEmpty(), qPrintable(QStringList(windowsOf(pid).keys()).join(", ")));
    const QList<FakeBackend::Request> config1 = backend.requestsWith("cmd", "load_report_config");
    QCOMPARE(config1.size(), 1);
    QCOMPARE(config1.first().path, QString("/vesk2015"));
    QCOMPARE(config1.first().queryValue("app_key"), QString("orders"));
    QCOMPARE(config1.first().queryValue("uid"), QString("7"));
    QCOMPARE(config1.first().queryValue("ids"), QString("12,13"));

    // On screen: the template list on the right shows A with the quick icon, and B below it.
    const QImage quick(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/ext/quick.png");
    QVERIFY(!quick.isNull());
    QImage shot = XDesktop::grab(wizard);
    QCOMPARE(shot.size(), QSize(1200, 800));
    const QRect listArea(shot.width() - 200, 0, 200, shot.height());
    const QPoint iconA = XDesktop::findIcon(shot, quick.convertToFormat(QImage::Format_ARGB32), listArea);
    QVERIFY2(iconA.x() >= 0, "no quick icon in the template list");
    // B's row, one entry lower, has none.
    const QRect rowB(listArea.left(), iconA.y() + 20, listArea.width(), 30);
    QCOMPARE(XDesktop::findIcon(shot, quick.convertToFormat(QImage::Format_ARGB32), rowB), QPoint(-1, -1));

    // A click on A: the template is fetched from the site and rendered from MariaDB.
    QString titled;
    for (int attempt = 0; attempt < 3 && titled.isEmpty(); ++attempt) {
        click(wizard, iconA + QPoint(60, 8));
        titled = waitForWindow(pid, QStringLiteral("打印向导  -- ") + nameA, 10000);
    }
    QVERIFY2(!titled.isEmpty(), qPrintable(QStringList(windowsOf(pid).keys()).join(", ")));
    QCOMPARE(titled, wizard);
    const QList<FakeBackend::Request> downloads = backend.requestsWith("cmd", "download_tpl");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().queryValue("name"), nameA);
    QCOMPARE(downloads.first().queryValue("app_key"), QString("orders"));
    QVERIFY(casora.prog().exists("reports/" + nameA + ".xml"));

    // On screen: the rendered page with its coloured band in the middle of the window.
    const QRect pageArea(0, 80, shot.width() - 200, shot.height() - 80);
    for (int i = 0; i < 40; ++i) {
        shot = XDesktop::grab(wizard);
        if (pixelsOf(shot, kBand, pageArea) > 20000)
            break;
    }
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QVERIFY(QDir().mkpath(dir));
    QFile::remove(dir + "/casora-print-wizard.png");
    QVERIFY(shot.save(dir + "/casora-print-wizard.png"));
    qInfo() << "screenshot:" << dir + "/casora-print-wizard.png";
    QVERIFY2(pixelsOf(shot, kBand, pageArea) > 20000, qPrintable(QString::number(pixelsOf(shot, kBand, pageArea))));
    QCOMPARE(pixelsOf(shot, kBand, listArea), 0);

    // "打印" in the toolbar, then the print dialog's default button.
    const QImage printIcon(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/print.png");
    const QPoint iconPrint = XDesktop::findIcon(shot, printIcon.convertToFormat(QImage::Format_ARGB32), QRect(0, 0, shot.width(), 80));
    QVERIFY2(iconPrint.x() >= 0, "no print button in the toolbar");
    backend.clearRequests();
    const QMap<QString, QString> before = windowsOf(pid);
    QString dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
        click(wizard, iconPrint + QPoint(12, 12));
        dialog = newWindow(pid, before, 10000);
    }
    QVERIFY2(!dialog.isEmpty(), "no print dialog");
    // The key goes to the dialog itself, whichever window has the focus.
    for (int attempt = 0; attempt < 3 && windowsOf(pid).values().contains(dialog); ++attempt) {
        QTest::qWait(500);
        XDesktop::xdotool({"key", "--window", dialog, "Return"});
        for (int i = 0; i < 25 && windowsOf(pid).values().contains(dialog); ++i)
            QTest::qWait(200);
    }
    QVERIFY2(!windowsOf(pid).values().contains(dialog), "the print dialog stays open");

    const QString pdf = PdfFiles::waitForPrinted(pdfDir, nameA);
    QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
    const QString text = PdfFiles::text(pdf).simplified();
    QVERIFY2(text.contains("slidingdoor 2") && text.contains("casement 5"), qPrintable(text));
    QVERIFY2(!text.contains(QString::fromUtf8("不打印")) && !text.contains("other"), qPrintable(text));
    QFile::remove(pdf);

    // The print is reported: the print log of the records and the page's print slot.
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsWith("cmd", "save_print_log").size(), 1, 15000);
    const FakeBackend::Request log = backend.requestsWith("cmd", "save_print_log").first();
    QCOMPARE(log.path, QString("/vesk2015"));
    QCOMPARE(log.queryValue("app_key"), QString("orders"));
    QCOMPARE(log.queryValue("ids"), QString("12,13"));
    QCOMPARE(log.queryValue("uid"), QString("7"));
    QCOMPARE(log.queryValue("name"), nameA);
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsOnPath("/slot").size(), 1, 15000);
    QCOMPARE(backend.requestsOnPath("/slot").first().queryValue("order"), QString("12"));
    QCOMPARE(backend.requestsOnPath("/slot").first().queryValue("name"), nameA);

    // The main window closed with the wizard still open: the program ends cleanly.
    QVERIFY(windowsOf(pid).values().contains(wizard));
    QString why;
    QVERIFY2(exitsCleanly(casora, &why), qPrintable(why));

    // Nothing went anywhere but the fake back-end's site.
    for (const FakeBackend::Request &request : backend.requests()) {
        QVERIFY2(request.path.startsWith("/vesk2015") || request.path == "/slot" || request.path.startsWith("/maker/")
                     || request.path == "/favicon.ico",
                 request.target.constData());
    }
}

void TestPrintWeb::exitWhileConfigurationStalls()
{
    FakeBackend backend;
    serveSite(backend);
    FakeBackend::Reply stalled;
    stalled.stall = true;
    backend.setCommand("load_report_config", stalled);

    CasoraProcess casora(backend);
    casora.addSettings(kSettings);
    QVERIFY(casora.isValid());
    QVERIFY(casora.start());
    QTRY_COMPARE_WITH_TIMEOUT(backend.requestsWith("cmd", "load_report_config").size(), 1, 30000);
    QTest::qWait(500);
    QString why;
    QVERIFY2(exitsCleanly(casora, &why), qPrintable(why));
}

QTEST_MAIN(TestPrintWeb)
#include "tst_print_web.moc"
