// The real casora on the sample folder under the test script's X server, as
// a user starts it there: Casora starts the local server stack itself, shows
// the sample's start page with its page bridge, opens the photo marking
// window from the page, prints an order from the page through the print
// wizard into the CUPS PDF queue and the sample's print log, and stops the
// stack when it closes. Checked on screen; xdotool plays the user and the
// window manager.
#include "casoraprocess.h"
#include "pdffiles.h"
#include "samplefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace {

// The start page's buttons (sample.css): print blue, photos orange; grey
// while the page has no bridge.
const QColor kPrintButton(0x15, 0x65, 0xc0);
const QColor kPhotoButton(0xef, 0x6c, 0x00);
// The sliding window's photo (order S1001): glass and frame.
const QColor kGlass(170, 205, 228);
const QColor kFrame(150, 156, 163);
// The marks drawn over it (宽, 高).
const QColor kMark(220, 0, 0);
// The product box of the order confirmation (订单确认单).
const QColor kProductBox(0xd7, 0xe9, 0xf7);

}

class TestSampleCasora : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startPageOnScreen();
    void markPhotosFromThePage();
    void printOrderFromThePage();
    void closingStopsTheStack();

private:
    bool closePhotoWindow();

    SampleFolder m_sample;
    QProcess m_casora;
    WId m_window = 0;
};

void TestSampleCasora::initTestCase()
{
    QVERIFY2(SampleFolder::missing(true).isEmpty(), qPrintable(SampleFolder::missing(true) + " is needed"));
    QString error;
    QVERIFY2(m_sample.layout(&error), qPrintable(error));
    QVERIFY(m_sample.keepMakerSitesLocal());
    // The print wizard opens over the right part of the page, which keeps
    // the order list's first columns in sight.
    QSettings settings(m_sample.filePath("settings/Talvern/vesk.conf"), QSettings::IniFormat);
    settings.setValue("reportWizardX", 360);
    settings.setValue("reportWizardY", 150);
    settings.setValue("reportWizardWidth", 1200);
    settings.setValue("reportWizardHeight", 900);
    settings.sync();
    // A copy of its own: a single-instance program is told apart by its path.
    const QString casora = m_sample.filePath("casora");
    QVERIFY(QFile::copy(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/casora", casora));
    QVERIFY(QFile::setPermissions(casora, QFile::permissions(casora) | QFile::ExeOwner));
}

void TestSampleCasora::cleanupTestCase()
{
    if (m_casora.state() != QProcess::NotRunning) {
        m_casora.kill();
        m_casora.waitForFinished();
    }
    // Whatever a failed test left behind is stopped by the controller's own rules.
    if (!m_sample.serverProcesses().isEmpty()) {
        QProcess stop;
        stop.setProcessEnvironment(m_sample.environment());
        stop.start(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/talvern-sample-stack", {"true"});
        stop.waitForFinished(180000);
    }
}

void TestSampleCasora::startPageOnScreen()
{
    QVERIFY(m_sample.serverProcesses().isEmpty());
    m_casora.setProcessEnvironment(m_sample.environment());
    m_casora.setProcessChannelMode(QProcess::ForwardedChannels);
    m_casora.start(m_sample.filePath("casora"), QStringList());
    QVERIFY(m_casora.waitForStarted());

    // Casora started the stack of its program folder: the site answers.
    QVERIFY2(m_sample.waitForSite(120000), "the sample site answers");
    QVERIFY(!m_sample.serverProcesses().isEmpty());
    for (const int port : {m_sample.webPort(), m_sample.dbPort()})
        QCOMPARE(SampleFolder::listeningAddresses(port), QStringList{"0100007F"});

    m_window = Screen::largestWindow(m_casora.processId());
    QVERIFY2(m_window, "Casora's window shows");
    Screen::fillScreen(m_window);

    // The start page with its order list and the bridge's buttons in colour.
    auto pageReady = [](const QImage &shot) { return Screen::count(shot, kPhotoButton) > 8 * 300; };
    const QImage shot = Screen::grabUntil(m_window, pageReady, 90000);
    const QString file = SampleFolder::screenshotPath("casora-sample.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QVERIFY2(pageReady(shot), qPrintable(QString("orange pixels: %1").arg(Screen::count(shot, kPhotoButton))));
}

void TestSampleCasora::markPhotosFromThePage()
{
    QVERIFY(m_window);
    // The first order's "标注图片" button: the topmost orange block.
    auto openFirstOrder = [this] {
        const QImage page = Screen::grabUntil(m_window, [](const QImage &shot) {
            return Screen::firstBlock(shot, kPhotoButton).x() >= 0;
        });
        const QPoint button = Screen::firstBlock(page, kPhotoButton);
        if (button.x() >= 0)
            Screen::click(m_window, button);
        return Screen::findWindow(m_casora.processId(), QStringLiteral("图片标注"));
    };
    WId photos = openFirstOrder();
    QVERIFY2(photos, "the photo marking window shows");
    // The window fetched the order's photos from the site into the program
    // folder; the list shows them from there once it is loaded again.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_sample.filePath("photo/thumb/1.jpg"))
                                 && QFileInfo::exists(m_sample.filePath("photo/Extrathumb/9.jpg")),
                             30000);
    QVERIFY(closePhotoWindow());
    photos = openFirstOrder();
    QVERIFY2(photos, "the photo marking window shows again");
    Screen::fillScreen(photos);

    // Order S1001's sliding window in the list on the left; a click on it
    // shows it large, with the sample's marks.
    auto inList = [](const QImage &shot) {
        return Screen::count(shot.copy(0, 0, shot.width() / 6, shot.height()), kGlass, 6) > 1000;
    };
    QImage shot = Screen::grabUntil(photos, inList, 60000);
    QVERIFY2(inList(shot), "the order's photo is in the list");
    const QPoint thumb = Screen::firstBlock(shot.copy(0, 0, shot.width() / 6, shot.height()), kGlass, 10, 6);
    Screen::click(photos, thumb);
    auto shownLarge = [](const QImage &s) {
        const QImage middle = s.copy(s.width() / 6, 0, s.width() * 2 / 3, s.height());
        return Screen::count(middle, kGlass, 6) > 40000 && Screen::count(middle, kFrame, 6) > 5000
               && Screen::count(middle, kMark, 40) > 100;
    };
    shot = Screen::grabUntil(photos, shownLarge, 60000);
    const QString file = SampleFolder::screenshotPath("casora-sample-photos.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QVERIFY2(shownLarge(shot), "the order's photo is shown large");

    QVERIFY(closePhotoWindow());
}

// Asks the photo marking window to close until it is gone (a request that
// comes while the window is still being set up may be lost).
bool TestSampleCasora::closePhotoWindow()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const WId photos = Screen::findWindow(m_casora.processId(), QStringLiteral("图片标注"), 0);
        if (!photos)
            return true;
        XDesktop::closeWindow(QString::number(photos));
        QTest::qWait(500);
    }
    return false;
}

void TestSampleCasora::printOrderFromThePage()
{
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (qEnvironmentVariableIsEmpty("TALVERN_TEST_PRINTER") || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");
    QVERIFY(m_window);
    // The print job's title is the template's name.
    const QString name = m_sample.templateOfThisRun("appPrint", "orders", "订单确认单", "order");
    QVERIFY(!name.isEmpty());

    // The first order's "打印" button: the topmost blue block.
    const qint64 pid = m_casora.processId();
    const QImage page = Screen::grabUntil(m_window, [](const QImage &shot) {
        return Screen::firstBlock(shot, kPrintButton).x() >= 0;
    });
    const QPoint button = Screen::firstBlock(page, kPrintButton);
    QVERIFY2(button.x() >= 0, "the page's print buttons are enabled");
    Screen::click(m_window, button);
    const WId wizard = Screen::findWindow(pid, QStringLiteral("打印向导"));
    QVERIFY2(wizard, "the print wizard shows");
    // The site copied the order's rows for the user of the page.
    QCOMPARE(m_sample.printRows("1"), QStringList{"S1001"});

    // The template list on the right: the quick template first.
    const QImage quick = QImage(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/ext/quick.png")
                            .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!quick.isNull());
    QImage shot;
    QPoint icon(-1, -1);
    QRect listArea;
    for (int attempt = 0; attempt < 40 && icon.x() < 0; ++attempt) {
        shot = XDesktop::grab(QString::number(wizard));
        listArea = QRect(shot.width() - 200, 0, 200, shot.height());
        icon = XDesktop::findIcon(shot, quick, listArea);
    }
    QVERIFY2(icon.x() >= 0, "no quick icon in the template list");
    WId titled = 0;
    for (int attempt = 0; attempt < 3 && !titled; ++attempt) {
        Screen::click(wizard, icon + QPoint(60, 8));
        titled = Screen::findWindow(pid, QStringLiteral("打印向导  -- ") + name, 10000);
    }
    QVERIFY2(titled, "the template is rendered");
    QVERIFY(QFileInfo::exists(m_sample.filePath("reports/" + name + ".xml")));

    // On screen: the rendered order, with its product box, in the wizard
    // over the sample's page.
    const QRect pageArea(0, 80, shot.width() - 200, shot.height() - 80);
    auto rendered = [&pageArea](const QImage &s) { return Screen::count(s.copy(pageArea), kProductBox, 4) > 20000; };
    shot = Screen::grabUntil(wizard, rendered, 60000);
    QVERIFY2(rendered(shot), qPrintable(QString::number(Screen::count(shot.copy(pageArea), kProductBox, 4))));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString file = SampleFolder::screenshotPath("casora-sample-print.png");
    QFile::remove(file);
    QVERIFY(screen.save(file));
    qInfo() << "screenshot:" << file;

    // "打印" in the toolbar, then the print dialog's default button.
    const QImage printIcon = QImage(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/print.png")
                                .convertToFormat(QImage::Format_ARGB32);
    const QPoint print = XDesktop::findIcon(shot, printIcon, QRect(0, 0, shot.width(), 80));
    QVERIFY2(print.x() >= 0, "no print button in the toolbar");
    // The PDF of the rendered order in the queue's folder, and the print in
    // the sample's print log.
    const QString pdf = Screen::printToQueue(pid, wizard, print + QPoint(12, 12), pdfDir, name);
    QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
    const QString text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC);
    QFile::remove(pdf);
    for (const char *expected : {"S1001", "张伟", "推拉窗", "1500", "外框 60系列", "周末送货"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(!text.contains("S1002"));
    QTRY_VERIFY_WITH_TIMEOUT(m_sample.printLog().contains(QString("orders|1|1|") + name), 15000);
}

void TestSampleCasora::closingStopsTheStack()
{
    QVERIFY(m_window);
    // The window's own close button, at the right end of its title bar.
    const QImage shot = Screen::grabUntil(m_window, [](const QImage &) { return true; });
    Screen::click(m_window, QPoint(shot.width() - 16, 12));
    QVERIFY2(m_casora.waitForFinished(60000), "Casora ends");
    QCOMPARE(m_casora.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_casora.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(m_sample.serverProcesses().isEmpty(), qPrintable(m_sample.serverProcesses().join('\n')),
                              20000);
    int status = 0;
    SampleFolder::get(m_sample.url(), &status, 5000);
    QCOMPARE(status, 0);
}

QTEST_MAIN(TestSampleCasora)
#include "tst_sample_casora.moc"
