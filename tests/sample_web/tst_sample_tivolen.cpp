// The real tivolen on the sample site under the test script's X server, as
// `bash scripts/run.sh tivolen` starts it: talvern-sample-stack starts the
// sample folder's server stack through Casora's controller, runs Tivolen
// against the site and stops the stack when Tivolen ends. The order list is
// checked on screen; xdotool plays the user and the window manager.
#include "samplefolder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Tivolen's order list draws the first column (the order codes) as blue
// links: the rows of the list that hold a run of them.
int blueRows(const QImage &image)
{
    int rows = 0;
    int last = -10;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        bool found = false;
        for (int x = 0; x < image.width() / 4 && !found; ++x) {
            const QRgb c = image.pixel(x, y);
            run = (qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90) ? run + 1 : 0;
            found = run >= 15;
        }
        if (found) {
            if (y - last > 3)
                ++rows;
            last = y;
        }
    }
    return rows;
}

}

class TestSampleTivolen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ordersListed();
    void stackEndsWithTivolen();

private:
    SampleFolder m_sample;
    QProcess m_stack;
    qint64 m_tivolen = 0;
    WId m_window = 0;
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
    auto listed = [](const QImage &shot) { return blueRows(shot) == 3; };
    const QImage shot = Screen::grabUntil(m_window, listed, 60000);
    const QString file = SampleFolder::screenshotPath("tivolen-sample.png");
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;
    QVERIFY2(listed(shot), qPrintable(QString("rows: %1").arg(blueRows(shot))));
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
