// The real tivolen on the sample site under the test script's X server, as
// `bash scripts/run.sh tivolen` starts it: talvern-sample-stack starts the
// sample folder's server stack through Casora's controller, runs Tivolen
// against the site and stops the stack when Tivolen ends. The order list is
// checked on screen, and an order chosen there is printed through the print
// wizard into the CUPS PDF queue and the sample's print log; xdotool plays
// the user and the window manager.
#include "casoraprocess.h"
#include "pdffiles.h"
#include "samplefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// The bands of rows in the area that hold a run of at least `minRun` pixels
// that `match`, rows at most `gap` apart joined: per band the start of its
// first run and its middle line.
QList<QPoint> bands(const QImage &image, const QRect &area, bool (*match)(QRgb), int minRun, int gap = 3)
{
    QList<QPoint> found;
    int last = -10;
    int top = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int run = 0;
        int start = -1;
        for (int x = r.left(); x <= r.right() && run < minRun; ++x) {
            run = match(image.pixel(x, y)) ? run + 1 : 0;
            if (run == 1)
                start = x;
        }
        if (run < minRun)
            continue;
        if (y - last > gap) {
            top = y;
            found.append(QPoint(start, y));
        } else {
            found.last() = QPoint(qMin(found.last().x(), start), (top + y) / 2);
        }
        last = y;
    }
    return found;
}

// Tivolen's order list draws the first column (the order codes) as blue links.
bool isLink(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

// Text of an entry of the template list, or the background of the chosen one.
bool isEntry(QRgb c)
{
    const bool ink = qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110;
    const bool chosen = qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) > 100 && qGreen(c) < 190;
    return ink || chosen;
}

// The rows of the list that show an order code.
QList<QPoint> listRows(const QImage &image)
{
    return bands(image, QRect(0, 0, image.width() / 4, image.height()), isLink, 15);
}

QImage printIcon()
{
    return QImage(qEnvironmentVariable("TALVERN_SOURCE_DIR") + "/report/ui/images/print.png").convertToFormat(QImage::Format_ARGB32);
}

}

class TestSampleTivolen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ordersListed();
    void printOrderFromTheList();
    void printTwoOrdersFromTheList();
    void stackEndsWithTivolen();

private:
    SampleFolder m_sample;
    QProcess m_stack;
    qint64 m_tivolen = 0;
    WId m_window = 0;
    // The print wizard, its print button and the template printed.
    WId m_wizard = 0;
    QPoint m_printButton;
    QList<QPoint> m_listRows;
    QString m_sheet;
};

void TestSampleTivolen::initTestCase()
{
    QVERIFY2(SampleFolder::missing(true).isEmpty(), qPrintable(SampleFolder::missing(true) + " is needed"));
    QString error;
    QVERIFY2(m_sample.layout(&error), qPrintable(error));
}

void TestSampleTivolen::cleanupTestCase()
{
    if (m_stack.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_stack.processId()), SIGTERM);
        if (!m_stack.waitForFinished(60000)) {
            m_stack.kill();
            m_stack.waitForFinished();
        }
    }
}

void TestSampleTivolen::ordersListed()
{
    const QString bin = qEnvironmentVariable("TALVERN_BUILD_BIN");
    m_stack.setProcessEnvironment(m_sample.environment());
    m_stack.setProcessChannelMode(QProcess::ForwardedChannels);
    m_stack.start(bin + "/talvern-sample-stack", {bin + "/tivolen", m_sample.tivolenUrl()});
    QVERIFY(m_stack.waitForStarted());
    QVERIFY2(m_sample.waitForSite(120000), "the sample site answers");
    QTRY_VERIFY_WITH_TIMEOUT((m_tivolen = SampleFolder::childRunning(m_stack.processId(), bin + "/tivolen")) > 0, 30000);

    m_window = Screen::findWindow(m_tivolen, QStringLiteral("订单列表"));
    QVERIFY2(m_window, "Tivolen's order list shows");
    Screen::fillScreen(m_window);
    // Today's orders of the sample: S1001, S1002 and S1003.
    auto listed = [](const QImage &shot) { return listRows(shot).size() == 3; };
    const QImage shot = Screen::grabUntil(m_window, listed, 60000);
    const QString file = SampleFolder::screenshotPath("tivolen-sample.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QVERIFY2(listed(shot), qPrintable(QString("rows: %1").arg(listRows(shot).size())));
}

void TestSampleTivolen::printOrderFromTheList()
{
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (qEnvironmentVariableIsEmpty("TALVERN_TEST_PRINTER") || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");
    QVERIFY(m_window);
    // The print job's title is the template's name.
    const QString name = m_sample.templateOfThisRun("tivolen", "Tivolen", "生产流转单", "sheet");
    QVERIFY(!name.isEmpty());

    // Order S1001-1 chosen by a click on its row, then "打印(&P)".
    const QImage list = Screen::grabUntil(m_window, [](const QImage &shot) { return listRows(shot).size() == 3; });
    const QList<QPoint> rows = listRows(list);
    QCOMPARE(rows.size(), 3);
    m_listRows = rows;
    Screen::click(m_window, rows.first() + QPoint(10, 0));
    const QImage icon = printIcon();
    const QPoint print = XDesktop::findIcon(list, icon, QRect(0, 0, list.width(), 90));
    QVERIFY2(print.x() >= 0, "no print button in the tool bar");
    Screen::click(m_window, print + QPoint(icon.width() / 2, icon.height() / 2));
    const WId wizard = Screen::findWindow(m_tivolen, QStringLiteral("打印向导"));
    QVERIFY2(wizard, "the print wizard shows");
    Screen::fillScreen(wizard);

    // The sample's two Tivolen templates in the list on the right; the
    // first is fetched into report2/ through the list's menu ("下载"), and a
    // click on it renders the chosen order.
    QList<QPoint> entries;
    QImage shot = Screen::grabUntil(wizard, [&entries](const QImage &s) {
        entries = bands(s, QRect(s.width() - 170, 100, 160, s.height() - 110), isEntry, 1, 4);
        return entries.size() == 2;
    });
    QCOMPARE(entries.size(), 2);
    const QString fetched = m_sample.filePath("report2/" + name + ".xml");
    for (int attempt = 0; attempt < 3 && !QFileInfo::exists(fetched); ++attempt) {
        // The menu: 克隆, 添加, 改名, 删除, 浏览, 下载, 上传.
        Screen::click(wizard, entries.first() + QPoint(10, 0), 3);
        QTest::qWait(500);
        for (int i = 0; i < 6; ++i)
            XDesktop::xdotool({"key", "Down"});
        XDesktop::xdotool({"key", "Return"});
        for (int i = 0; i < 50 && !QFileInfo::exists(fetched); ++i)
            QTest::qWait(200);
    }
    QVERIFY2(QFileInfo::exists(fetched), "the template is fetched into report2/");
    WId titled = 0;
    for (int attempt = 0; attempt < 3 && !titled; ++attempt) {
        Screen::click(wizard, entries.first() + QPoint(10, 0));
        titled = Screen::findWindow(m_tivolen, QStringLiteral("打印向导  -- ") + name, 10000);
    }
    QVERIFY2(titled, "the template is rendered");
    // On screen: the order's block with its barcode.
    auto rendered = [](const QImage &s) {
        return Screen::count(s.copy(0, 90, s.width() - 200, s.height() - 90), Qt::black, 40) > 3000;
    };
    shot = Screen::grabUntil(wizard, rendered, 60000);
    const QString file = SampleFolder::screenshotPath("tivolen-sample-print.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QVERIFY2(rendered(shot), "the order is rendered");

    // "打印" in the wizard's tool bar and the print dialog: the PDF of the
    // order in the queue's folder, and the print in the sample's print log.
    const QPoint button = XDesktop::findIcon(shot, icon, QRect(0, 0, shot.width(), 90));
    QVERIFY2(button.x() >= 0, "no print button in the wizard's tool bar");
    const QString pdf = Screen::printToQueue(m_tivolen, wizard, button + QPoint(icon.width() / 2, icon.height() / 2), pdfDir, name);
    QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
    m_wizard = wizard;
    m_printButton = button + QPoint(icon.width() / 2, icon.height() / 2);
    m_sheet = name;
    const QString text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC);
    QFile::remove(pdf);
    // The order's code and barcode data, its cut list and its quote.
    for (const char *expected : {"S1001-1", "S10010001", "1140", "执手", "推拉窗:480.00*3.60=1728.00"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + " not in: " + text));
    QVERIFY2(!text.contains("S1002"), qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(m_sample.printLog().contains("Tivolen|1|1|" + name), 15000);
}

void TestSampleTivolen::printTwoOrdersFromTheList()
{
    // S1001-1 (a sliding window) and S1002-1 (a front door) chosen in the
    // list, printed with the same sheet: each block lists its own order's
    // profiles, glass and hardware, by position in that order's own list.
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (qEnvironmentVariableIsEmpty("TALVERN_TEST_PRINTER") || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");
    QVERIFY2(m_wizard, "the sheet was printed once");

    // The rows where the first print found them (the chosen row no longer
    // draws its code as a link).
    const QList<QPoint> rows = m_listRows;
    QCOMPARE(rows.size(), 3);
    const QImage list = Screen::grabUntil(m_window, [](const QImage &shot) { return !shot.isNull(); });
    Screen::click(m_window, rows.at(0) + QPoint(10, 0));
    XDesktop::xdotool({"keydown", "ctrl"});
    Screen::click(m_window, rows.at(1) + QPoint(10, 0));
    XDesktop::xdotool({"keyup", "ctrl"});
    const QImage icon = printIcon();
    const QPoint print = XDesktop::findIcon(list, icon, QRect(0, 0, list.width(), 90));
    QVERIFY2(print.x() >= 0, "no print button in the tool bar");
    Screen::click(m_window, print + QPoint(icon.width() / 2, icon.height() / 2));
    QVERIFY2(Screen::findWindow(m_tivolen, QStringLiteral("打印向导  -- ") + m_sheet), "the wizard shows the sheet again");

    const QString pdf = Screen::printToQueue(m_tivolen, m_wizard, m_printButton, pdfDir, m_sheet);
    QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
    // Some glyphs of the CJK font come back as radicals or traditional forms
    // that compatibility normalisation leaves alone: read them as the plain
    // characters.
    QString text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2ED4), QChar(0x95E8)).replace(QChar(0x6236), QChar(0x6237)).replace(QChar(0x3B35), QChar(0x80F6))
        .replace(QChar(0x2EDA), QChar(0x9875));
    QFile::remove(pdf);
    const int door = text.indexOf(QStringLiteral("S1002-1"));
    QVERIFY2(text.contains(QStringLiteral("S1001-1")) && door > text.indexOf(QStringLiteral("S1001-1")), qPrintable(text));
    const QString windowBlock = text.left(door);
    const QString doorBlock = text.mid(door);

    // The line of a profile in a block: "型材 <name> <length> <count>".
    // The text layer of the printed PDF loses some digits of the CJK font
    // (they come back as unmapped characters): a digit matches itself or such
    // a character, so 2100 and its count still tell the door's line from the
    // window's.
    const auto line = [](const QString &block, const QString &name, const QString &expected) {
        for (const QString &raw : block.split(QLatin1Char('\n'))) {
            const QString l = raw.simplified();
            if (!l.contains(name))
                continue;
            if (l.size() != expected.size())
                return false;
            for (int i = 0; i < l.size(); ++i) {
                if (l.at(i) != expected.at(i) && !(expected.at(i).isDigit() && !l.at(i).isDigit() && !l.at(i).isLetter()
                                                      && !l.at(i).isSpace()))
                    return false;
            }
            return true;
        }
        return false;
    };
    // S1001-1: 1500 x 1200, two windows.
    QVERIFY2(line(windowBlock, QStringLiteral("系列 横"), QStringLiteral("型材 外框 60系列 横 1500 4")), qPrintable(windowBlock));
    QVERIFY2(line(windowBlock, QStringLiteral("系列 竖"), QStringLiteral("型材 外框 60系列 竖 1200 4")), qPrintable(windowBlock));
    QVERIFY2(line(windowBlock, QStringLiteral("中梃"), QStringLiteral("型材 中梃 1140 2")), qPrintable(windowBlock));
    for (const char *own : {"中空玻璃", "执手", "密封胶条"})
        QVERIFY2(windowBlock.contains(QString::fromUtf8(own)), qPrintable(QString::fromUtf8(own) + " not in: " + windowBlock));
    // S1002-1: 960 x 2100, one door.
    QVERIFY2(line(doorBlock, QStringLiteral("门框立柱"), QStringLiteral("型材 门框立柱 2100 2")), qPrintable(doorBlock));
    QVERIFY2(line(doorBlock, QStringLiteral("门框上横"), QStringLiteral("型材 门框上横 960 1")), qPrintable(doorBlock));
    for (const char *own : {"门板", "门锁", "合页", "S10020001"})
        QVERIFY2(doorBlock.contains(QString::fromUtf8(own)), qPrintable(QString::fromUtf8(own) + " not in: " + doorBlock));
    // Neither order's items in the other's block.
    for (const char *windowItem : {"外框", "中梃", "中空玻璃", "执手", "密封胶条"})
        QVERIFY2(!doorBlock.contains(QString::fromUtf8(windowItem)), qPrintable(QString::fromUtf8(windowItem) + " in: " + doorBlock));
    for (const char *doorItem : {"门框立柱", "门框上横", "门板", "门锁", "合页"})
        QVERIFY2(!windowBlock.contains(QString::fromUtf8(doorItem)), qPrintable(QString::fromUtf8(doorItem) + " in: " + windowBlock));
    QTRY_VERIFY_WITH_TIMEOUT(m_sample.printLog().contains("Tivolen|1|1,2|" + m_sheet), 15000);
}

void TestSampleTivolen::stackEndsWithTivolen()
{
    QVERIFY(m_tivolen > 0);
    QVERIFY(!m_sample.serverProcesses().isEmpty());
    // Ended from outside (as a Ctrl+C in the terminal of run.sh does): the
    // runner ends Tivolen, then stops the stack.
    QCOMPARE(::kill(pid_t(m_stack.processId()), SIGTERM), 0);
    QVERIFY(m_stack.waitForFinished(60000));
    QCOMPARE(m_stack.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QDir(QStringLiteral("/proc/%1").arg(m_tivolen)).exists());
    QTRY_VERIFY2_WITH_TIMEOUT(m_sample.serverProcesses().isEmpty(), qPrintable(m_sample.serverProcesses().join('\n')),
                              20000);
}

QTEST_MAIN(TestSampleTivolen)
#include "tst_sample_tivolen.moc"
